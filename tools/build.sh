#!/bin/sh
# Configures and builds the Release tree in ./build (JUCE compiles once per tree).
set -eu
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${Q57_BUILD_DIR:-$ROOT/build}"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$BUILD" --parallel "$(nproc)"
