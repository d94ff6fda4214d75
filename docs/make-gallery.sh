#!/usr/bin/env bash
# Remakes docs/gallery.png from a build: every theme in each dot style, then the dot fonts, the
# glass (response, contrast, backlight), two character LCD panels, then an OLED and an LED
# matrix, each panel rendered by dotlume-render from docs/gallery.json.
#   docs/make-gallery.sh [BUILD_DIR]     (default: build)
# Needs imagemagick (apt-get install it; the build does not).
set -euo pipefail
cd "$(dirname "$0")/.."
render="${1:-build}/Tools/dotlume-render"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

panels=()
n=0
panel() { # LABEL ARGS...
  local label="$1"; shift
  local file="$work/$(printf %03d "$n").png"
  n=$((n + 1))
  "$render" "$@" --png "$file" docs/gallery.json
  panels+=(-label "$label" "$file")
}

for theme in $("$render" --theme list | awk '{print $1}'); do
  for style in dsFlat dsSmooth dsGlow; do
    panel "$theme, $style" --theme "$theme" --set DotStyle="$style"
  done
done
panel "Dotlume 5x8" --theme lcd-blue --set 'Font={"Name":"Dotlume 5x8","Height":-7}' \
  --set 'Lines=["Dotlume 5x8: gjpqy","<inv>inverse</inv> <b>bold</b> <i>italic</i>"]' \
  --set 'SpecialEffects=["spBold","spItalic","spInverse"]'
panel "Dotlume 5x7 in character cells" --theme lcd-green --set CharacterCells=true \
  --set 'Lines=["CELLS 5x7","ABC abc 123"]'
panel "Dotlume 5x8 in character cells" --theme vfd-cyan --set CharacterCells=true \
  --set 'Font={"Name":"Dotlume 5x8","Height":-7}' --set 'Lines=["Temp 21.5 C","<inv>MENU</inv> >OK<"]' \
  --set 'SpecialEffects=["spInverse"]'
# The glass: the bloom, a slow LCD in mid-scroll, its contrast and backlight.
panel "led-amber, dsBloom" --theme led-amber --set DotStyle=dsBloom
panel "lcd-green, rtPassiveLCD mid-scroll" --theme lcd-green --set Response=rtPassiveLCD --set VEDIridozav=Scroll --set AnimationRepeating=true \
  --fps 25 --ticks 4
panel "lcd-green, Contrast 85" --theme lcd-green --set Contrast=85
panel "lcd-blue, backlight from the left, 60 per cent falloff" --theme lcd-blue --set BacklightFalloff=60
panel "lcd-green, Backlight off" --theme lcd-green --set Backlight=false
montage "${panels[@]}" -tile 3x -geometry +6+6 -background white -pointsize 13 "$work/themes.png"

# The character LCD panels, larger than the others, in a row of their own below them.
panels=()
panel "16x2 character LCD: custom characters, underline cursor" --display Lcd16x2
panel "20x4 character LCD: custom characters, blinking block" --display Lcd20x4
montage "${panels[@]}" -tile 2x -geometry +6+6 -background white -pointsize 13 "$work/lcd.png"

# The graphic panels, fed by the traces beside the gallery, in a row of their own.
panels=()
panel "128x64 SSD1306 OLED (blue) over I2C" --display Oled
panel "32x8 MAX7219 LED matrix, four modules" --display Leds
montage "${panels[@]}" -tile 2x -geometry +6+6 -background white -pointsize 13 "$work/graphic.png"
convert "$work/themes.png" "$work/lcd.png" "$work/graphic.png" -background white -gravity center -append docs/gallery.png
echo "docs/gallery.png written"
