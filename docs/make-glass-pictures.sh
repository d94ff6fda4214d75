#!/usr/bin/env bash
# Remakes the user guide's pictures of the glass from a build: docs/glow-bloom.png, one panel in
# dsFlat, dsGlow and dsBloom side by side, and docs/trail.gif, a slow passive LCD scrolling,
# taken at a fixed frame rate so that its trail shows.
#   docs/make-glass-pictures.sh [BUILD_DIR]     (default: build)
# Needs imagemagick (apt-get install it; the build does not).
set -euo pipefail
cd "$(dirname "$0")/.."
render="${1:-build}/Tools/dotlume-render"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

panels=()
for style in dsFlat dsGlow dsBloom; do
  "$render" --theme led-amber --set DotStyle="$style" --set PixelShape=psSquare \
    --set 'Lines=["Bloom 12:34"]' --png "$work/$style.png" docs/gallery.json
  panels+=(-label "$style" "$work/$style.png")
done
montage "${panels[@]}" -tile 3x -geometry +6+6 -background white -pointsize 13 docs/glow-bloom.png

cat > "$work/trail.json" <<'JSON'
{"components": [
  {"name": "Panel", "class": "TDotlume", "properties": {
    "Width": 200, "Height": 34, "Theme": "lcd-green", "PixelSize": "pix3x3",
    "Font": {"Name": "Dotlume 5x7", "Height": -7}, "LinesYOffset": 2,
    "Lines": ["  slow LCD"], "VEDIridozav": "Scroll", "AnimationDelay": 60,
    "AnimationRepeating": true, "Response": "rtPassiveLCD"}},
  {"name": "Scroll", "class": "TVEDIridozav", "properties": {"Code": ["[HorzScroll(-1); ]"]}}]}
JSON
"$render" --fps 25 --ticks 24 --gif "$work/trail.gif" "$work/trail.json"
convert "$work/trail.gif" -layers Optimize docs/trail.gif
echo "docs/glow-bloom.png and docs/trail.gif written"
