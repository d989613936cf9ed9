#!/bin/sh
# Renders the front panel on a processor (in-process, no display needed) and
# keeps the README's picture current: docs/panel.png at half the design size.
# Usage: tools/panel-picture.sh [build-folder]   (the folder must be built)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
"$build/tests/gui/q57_gui_tests" --gtest_filter=FrontPanel.SnapshotOfTheFace >/dev/null
mkdir -p "$root/docs"
convert "$build/panel-snapshot.png" -resize 1142x372 -strip "$root/docs/panel.png"
echo "$root/docs/panel.png"
