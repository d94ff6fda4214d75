#!/usr/bin/env bash
# Remakes docs/designer.png: Qt Designer under Xvfb with docs/designer-form.ui open, the
# display selected and its properties shown, Designer finding the plugin in the build tree.
#   docs/make-designer-shot.sh [BUILD_DIR]     (default: build)
# Needs Xvfb, xdotool and imagemagick, and designer from qt6-tools-dev-tools.
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(cd "${1:-build}" && pwd)"
work="$(mktemp -d)"
screen=:$((90 + RANDOM % 100))
Xvfb "$screen" -screen 0 1280x800x24 -nolisten tcp &
xvfb=$!
trap 'kill "${designer:-}" "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
export DISPLAY="$screen"
sleep 2
# A fresh HOME: Designer's remembered layout would move what the clicks aim at.
HOME="$work" QT_PLUGIN_PATH="$build" /usr/lib/qt6/bin/designer docs/designer-form.ui &
designer=$!
sleep 7
for w in $(xdotool search --onlyvisible --name "Qt Designer"); do xdotool windowsize "$w" 1280 800; done
sleep 2
click() { xdotool mousemove "$1" "$2" click 1; sleep 0.7; }
click 850 150                       # the display in the object inspector
click 1272 547                      # close the resource browser
click 1003 391                      # fold QObject
click 1003 409                      # fold QWidget
click 127 91                        # the widget box's filter
xdotool type "Dot"
click 1272 547                      # close the action editor
click 1272 547                      # and the signal/slot editor
sleep 1
import -window root "$work/shot.png"
convert "$work/shot.png" -crop 1280x780+0+0 +repage -colors 128 docs/designer.png
