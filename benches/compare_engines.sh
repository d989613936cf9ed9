#!/bin/sh
# Runs the engine benchmarks of two builds alternately on one core and prints
# the best real-time factor of each over the rounds, side by side: the fair
# comparison on a machine that other work shares.
#
#   benches/compare_engines.sh <before q57_benchmarks> <after q57_benchmarks> [core] [rounds]
#   benches/compare_engines.sh --from <commit> [core] [rounds]
#
# With --from, the "before" binary is built from <commit>'s sources (into
# build/engine-before, once per commit) with today's
# benches/EngineBenchmarks.cpp in place of its own, so that both sides run the
# same cases; the "after" binary is today's build/benches/q57_benchmarks. The
# engine speed work is measured against 873dc47, the engine before it:
#
#   benches/compare_engines.sh --from 873dc47
#
# On a loaded machine the figures move by 20 % from run to run: take several
# rounds, and compare runs made together.
set -eu
if [ "${1:-}" = "--from" ]; then
    [ $# -ge 2 ] || { echo "usage: $0 --from <commit> [core] [rounds]" >&2; exit 2; }
    repo=$(cd "$(dirname "$0")/.." && pwd)
    commit=$(git -C "$repo" rev-parse --verify "$2^{commit}")
    tree="$repo/build/engine-before/$commit"
    if [ ! -x "$tree/build/benches/q57_benchmarks" ]; then
        rm -rf "$tree"
        mkdir -p "$tree/src"
        git -C "$repo" archive "$commit" | tar -x -C "$tree/src"
        # Only the engine benchmark, today's copy: the old tree's other
        # benchmarks are not needed and may not build against it.
        find "$tree/src/benches" -name '*.cpp' -delete
        cp "$repo/benches/EngineBenchmarks.cpp" "$tree/src/benches/"
        cmake -S "$tree/src" -B "$tree/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQ57_BUILD_TESTS=OFF >/dev/null
        cmake --build "$tree/build" --target q57_benchmarks --parallel "${Q57_JOBS:-4}" >/dev/null
    fi
    before="$tree/build/benches/q57_benchmarks"
    after="$repo/build/benches/q57_benchmarks"
    shift 2
    set -- "$before" "$after" "$@"
fi
before=$1
after=$2
core=${3:-0}
rounds=${4:-5}
filter='EngineBlock|EngineWorstCase'
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

i=0
while [ "$i" -lt "$rounds" ]; do
    for side in before after; do
        eval binary=\$$side
        taskset -c "$core" "$binary" --benchmark_filter="$filter" --benchmark_min_time=0.5 \
            --benchmark_format=csv 2>/dev/null | grep '^"' >> "$out/$side.csv"
    done
    i=$((i + 1))
done

# name, best CPU time per block (ns) and its real-time factor, per side.
best() {
    awk -F, 'NR > 0 && $1 !~ /^"name"/ { gsub(/"/, "", $1); if (!($1 in t) || $4 < t[$1]) { t[$1] = $4; r[$1] = $NF } }
             END { for (k in t) printf "%s %.0f %.1f\n", k, t[k], r[k] }' "$1" | sort
}
best "$out/before.csv" > "$out/before.txt"
best "$out/after.csv" > "$out/after.txt"
printf '%-24s %14s %14s %8s\n' benchmark "before (x rt)" "after (x rt)" speedup
join "$out/before.txt" "$out/after.txt" | awk '{ printf "%-24s %14.1f %14.1f %7.2fx\n", $1, $3, $5, $2 / $4 }'
