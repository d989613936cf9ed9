#!/bin/sh
# Installs the dependencies, builds what it installs and demonstrates (the
# module, the host harness and the user guides; tools/run-tests.sh builds the
# rest), installs "Q57 Skelmar.vst3" into ~/.vst3, stages the user guides
# where the editor's menu finds them and renders a short example through the
# installed module.
set -eu
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${Q57_BUILD_DIR:-$ROOT/build}"

"$ROOT/tools/deps.sh"
Q57_BUILD_TARGETS="Q57Skelmar_VST3 q57host q57_user_guides" "$ROOT/tools/build.sh"

# Under sudo, install for the user who asked, not for root.
TARGET_USER="${SUDO_USER:-$(id -un)}"
if [ "$TARGET_USER" = "$(id -un)" ]; then
    TARGET_HOME="$HOME"
else
    TARGET_HOME="$(getent passwd "$TARGET_USER" | cut -d: -f6)"
fi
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

# The guides go into the installing user's data folder ($XDG_DATA_HOME when
# it is absolute and ours, else ~/.local/share).
DATA_HOME="$TARGET_HOME/.local/share"
if [ "$TARGET_USER" = "$(id -un)" ]; then
    case "${XDG_DATA_HOME:-}" in
        /*) DATA_HOME="$XDG_DATA_HOME" ;;
    esac
fi
if [ "$TARGET_USER" != "$(id -un)" ]; then
    # As the user, so that every folder made on the way is theirs.
    sudo -u "$TARGET_USER" "$ROOT/tools/install-guides.sh" "$BUILD" "$DATA_HOME"
else
    "$ROOT/tools/install-guides.sh" "$BUILD" "$DATA_HOME"
fi

OUT="$ROOT/example-render.wav"
"$BUILD/tools/host/q57host" render "$DEST/Q57 Skelmar.vst3" "$OUT"
if [ "$TARGET_USER" != "$(id -un)" ]; then
    chown "$TARGET_USER": "$OUT"
fi
echo "Example render: $OUT"
