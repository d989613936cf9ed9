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
ctest --output-on-failure --parallel "$(nproc)"

# The same suite built with AddressSanitizer and UndefinedBehaviorSanitizer,
# and the concurrency tests with ThreadSanitizer (each its own build tree).
# Q57_QUICK=1 skips them.
if [ "${Q57_QUICK:-0}" != 1 ]; then
    ASAN_BUILD="$BUILD-asan"
    cmake -S "$ROOT" -B "$ASAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DQ57_SANITIZE=ON -DQ57_BUILD_BENCHMARKS=OFF >/dev/null
    cmake --build "$ASAN_BUILD" --parallel "$(nproc)"
    (cd "$ASAN_BUILD" && \
        UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
        LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp" \
        ctest --output-on-failure --parallel "$(nproc)")

    TSAN_BUILD="$BUILD-tsan"
    cmake -S "$ROOT" -B "$TSAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DQ57_TSAN=ON -DQ57_BUILD_BENCHMARKS=OFF >/dev/null
    cmake --build "$TSAN_BUILD" --parallel "$(nproc)" --target q57_unit_tests
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$ROOT/tests/tsan.supp" \
        "$TSAN_BUILD/tests/q57_unit_tests" --gtest_filter='*Concurrency*:Exchange.*:AudioCore.*'
fi
