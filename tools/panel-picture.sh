#!/bin/sh
# Renders the front panel on a processor (in-process, no display needed) and
# keeps the README's pictures current, at half the design size:
# docs/panel.png (the face at rest) and docs/panel-live.png (audio running,
# a loop held, every readout ticked once).
# Usage: tools/panel-picture.sh [build-folder]   (the folder must be built)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
"$build/tests/gui/q57_gui_tests" --gtest_filter='FrontPanel.SnapshotOfTheFace:LivePanelPicture.*' >/dev/null
mkdir -p "$root/docs"
convert "$build/panel-snapshot.png" -resize 1142x372 -strip "$root/docs/panel.png"
convert "$build/panel-live.png" -resize 1142x372 -strip "$root/docs/panel-live.png"
echo "$root/docs/panel.png"
echo "$root/docs/panel-live.png"
