#!/bin/sh
# Configures and builds the Release tree in ./build (JUCE compiles once per tree).
# Q57_BUILD_TARGETS (space-separated) builds only those targets and what they
# need; without it everything is built.
set -eu
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${Q57_BUILD_DIR:-$ROOT/build}"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
if [ -n "${Q57_BUILD_TARGETS:-}" ]; then
    # shellcheck disable=SC2086
    cmake --build "$BUILD" --parallel "$(nproc)" --target $Q57_BUILD_TARGETS
else
    cmake --build "$BUILD" --parallel "$(nproc)"
fi
