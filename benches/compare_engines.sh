#!/bin/sh
# Compares the engine of two builds on the three cases that matter (48 kHz
# default settings, the benchmark's worst case at 48 kHz, 96 kHz default
# settings) and prints before, after and the ratio of each:
#
# - instructions per second of audio, counted by callgrind as the difference
#   between a 12 s and a 2 s run of `q57_benchmarks --run <case>` (the steady
#   figures on a shared machine: they do not move with the neighbours);
# - the real-time factor, running the engine benchmarks of the two builds
#   alternately on one core and taking the best of the rounds.
#
#   benches/compare_engines.sh <before q57_benchmarks> <after q57_benchmarks> [core] [rounds]
#   benches/compare_engines.sh --from <commit> [core] [rounds]
#
# With --from, the "before" binary is built from <commit>'s sources (into
# build/engine-before/<commit>) with today's benches/EngineBenchmarks.cpp in
# place of its own, so that both sides run the same cases; the "after" binary
# is today's build/benches/q57_benchmarks. The second speed round is measured
# against 120a21a:
#
#   benches/compare_engines.sh --from 120a21a
#
# CASES (space-separated benchmark names) replaces the three counted cases;
# COUNT=no leaves the instruction counts out. On a loaded machine the
# real-time factors move by 20 % from run to run: take several rounds, and
# compare runs made together.
set -eu
if [ "${1:-}" = "--from" ]; then
    [ $# -ge 2 ] || { echo "usage: $0 --from <commit> [core] [rounds]" >&2; exit 2; }
    . "$(dirname "$0")/engine_before.sh"
    before_tree "$2" q57_benchmarks
    before="$tree/build/benches/q57_benchmarks"
    after="$repo/build/benches/q57_benchmarks"
    shift 2
    set -- "$before" "$after" "$@"
fi
before=$1
after=$2
core=${3:-0}
rounds=${4:-5}
filter='EngineBlock|EngineWorstCase|EngineModernVco'
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Instructions of one --run of the given binary, case and length.
instructions() {
    valgrind --tool=callgrind --callgrind-out-file="$out/cg" "$1" --run "$2" "$3" >/dev/null 2>&1
    sed -n 's/^summary: //p' "$out/cg"
}

if [ "${COUNT:-yes}" != no ]; then
    command -v valgrind >/dev/null || { echo "valgrind is needed for the instruction counts (or COUNT=no)" >&2; exit 2; }
    printf '%-24s %14s %14s %8s\n' "instructions" "before (M/s)" "after (M/s)" fewer
    for case in ${CASES:-EngineBlock/48000 EngineWorstCase/48000 EngineBlock/96000}; do
        b2=$(instructions "$before" "$case" 2)
        b12=$(instructions "$before" "$case" 12)
        a2=$(instructions "$after" "$case" 2)
        a12=$(instructions "$after" "$case" 12)
        echo "$case $b2 $b12 $a2 $a12" | awk '{ b = ($3 - $2) / 10e6; a = ($5 - $4) / 10e6;
            printf "%-24s %14.2f %14.2f %7.2fx\n", $1, b, a, b / a }'
    done
    echo
fi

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
printf '%-24s %14s %14s %8s\n' "wall time (best of $rounds)" "before (x rt)" "after (x rt)" speedup
join "$out/before.txt" "$out/after.txt" | awk '{ printf "%-24s %14.1f %14.1f %7.2fx\n", $1, $3, $5, $2 / $4 }'
