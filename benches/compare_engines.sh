#!/bin/sh
# Runs the engine benchmarks of two builds alternately on one core and prints
# the best real-time factor of each over the rounds, side by side: the fair
# comparison on a machine that other work shares.
#
#   benches/compare_engines.sh <before q57_benchmarks> <after q57_benchmarks> [core] [rounds]
#
# Build the "before" binary from a worktree of the old commit with today's
# benches/EngineBenchmarks.cpp copied in, so that both sides run the same
# cases (older copies of the file lack some, such as the worst case at
# 48 kHz). On a loaded machine the figures move by 20 % from run to run:
# take several rounds, and compare runs made together.
set -eu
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
