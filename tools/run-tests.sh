#!/bin/sh
# Runs the whole test suite from a clean machine: dependencies, Release build,
# an X server for the editor tests, then every test through ctest.
set -eu
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${Q57_BUILD_DIR:-$ROOT/build}"

"$ROOT/tools/deps.sh"
"$ROOT/tools/build.sh"

XVFB_PID=""
cleanup() { [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true; }
trap cleanup EXIT INT TERM

if [ -z "${DISPLAY:-}" ]; then
    for n in 97 98 99 100 101 102; do
        if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
            Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
            XVFB_PID=$!
            export DISPLAY=":$n"
            break
        fi
    done
    i=0
    while [ -n "$XVFB_PID" ] && ! xdpyinfo >/dev/null 2>&1 && [ $i -lt 50 ]; do
        sleep 0.1; i=$((i + 1))
    done
fi

cd "$BUILD"
ctest --output-on-failure --timeout 1200
