#!/bin/sh
# Installs the dependencies, builds Release, installs "Q57 Skelmar.vst3"
# into ~/.vst3 and renders a short example through the installed module.
set -eu
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${Q57_BUILD_DIR:-$ROOT/build}"

"$ROOT/tools/deps.sh"
"$ROOT/tools/build.sh"

# Under sudo, install for the user who asked, not for root.
TARGET_USER="${SUDO_USER:-$(id -un)}"
TARGET_HOME="$(getent passwd "$TARGET_USER" | cut -d: -f6)"
[ -n "$TARGET_HOME" ] || TARGET_HOME="$HOME"

BUNDLE="$BUILD/plugin/Q57Skelmar_artefacts/Release/VST3/Q57 Skelmar.vst3"
DEST="$TARGET_HOME/.vst3"
mkdir -p "$DEST"
rm -rf "$DEST/Q57 Skelmar.vst3.new"
cp -R "$BUNDLE" "$DEST/Q57 Skelmar.vst3.new"
rm -rf "$DEST/Q57 Skelmar.vst3"
mv "$DEST/Q57 Skelmar.vst3.new" "$DEST/Q57 Skelmar.vst3"
if [ "$TARGET_USER" != "$(id -un)" ]; then
    chown -R "$TARGET_USER": "$DEST"
fi
echo "Installed: $DEST/Q57 Skelmar.vst3"

OUT="$ROOT/example-render.wav"
"$BUILD/tools/host/q57host" render "$DEST/Q57 Skelmar.vst3" "$OUT"
if [ "$TARGET_USER" != "$(id -un)" ]; then
    chown "$TARGET_USER": "$OUT"
fi
echo "Example render: $OUT"
