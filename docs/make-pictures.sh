#!/usr/bin/env bash
# Remakes the README pictures from a build: docs/demo.png, the demo window under Xvfb,
# docs/waving.gif, the demo's waving animation through dotlume-render, and docs/viewer.png,
# dotlume-view showing docs/viewer.json under Xvfb.
#   docs/make-pictures.sh [BUILD_DIR]     (default: build)
# Needs xvfb, imagemagick, xdotool and x11-utils (apt-get install them; the build does not).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"

"$build/Tools/dotlume-render" --ticks 12 --gif docs/waving.gif Main/Form1.json

xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -euo pipefail
  "$1" & pid=$!
  trap "kill $pid 2>/dev/null || true" EXIT
  id=""
  for _ in $(seq 100); do
    id="$(xdotool search --onlyvisible --name "Demo" 2>/dev/null | head -n 1 || true)"
    [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || { echo "the demo window did not show" >&2; exit 1; }
  sleep 1 # let the first paints finish
  geometry="$(xwininfo -id "$id" | awk "/Absolute upper-left X/{x=\$4} /Absolute upper-left Y/{y=\$4}
    /Width:/{w=\$2} /Height:/{h=\$2} END{print w \"x\" h \"+\" x \"+\" y}")"
  import -window root -crop "$geometry" +repage docs/demo.png
' make-pictures "$build/Main/dotlume-demo"
xvfb-run -a -s "-screen 0 1280x800x24" "$build/Viewer/dotlume-view" --zoom 2 --after 1500 \
  --screenshot docs/viewer.png docs/viewer.json
echo "docs/demo.png, docs/waving.gif and docs/viewer.png written"
