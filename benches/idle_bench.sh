#!/bin/sh
# What idle instances cost a host, beside the floor: the same host harness
# (q57host idle, one process per measurement, nothing playing, the pointer
# away from the editor) loads either Q57 Skelmar or the pass-through module
# of benches/passthrough (the same JUCE and wrapper, nothing of its own) and
# reports the whole process's CPU time and wake-ups over the measured time,
# and the X errors the process saw from the first instance to the editor's
# close. Each configuration is measured ours-then-floor and floor-then-ours
# in alternate rounds, so that the load of a shared machine falls on both;
# the table gives the median of the rounds.
#
#   benches/idle_bench.sh [--build DIR] [--rounds N] [--seconds S] [--settle MS]
#                         [--xvfb DISPLAY_NUMBER] [--only LIST] [--core N] [--paired]
#
# --build    the Release tree (default ./build) with q57host and both bundles
# --rounds   rounds per configuration (default 3)
# --seconds  the measured time of each run (default 8)
# --settle   the time between opening and measuring, in ms (default 3000)
# --xvfb     start an Xvfb of 2600x1600 on this display for the run (the
#            2284 x 744 editor needs a screen that wide), else $DISPLAY is used
# --only     some of the configurations, by number, comma separated:
#            1 one instance, no editor      2 sixteen instances, no editors
#            3 one editor at 1142 x 372     4 one editor at 2284 x 744
#            5 sixteen instances, one editor at 1142 x 372
# --core     run every host process on this one core (taskset): both modules
#            then meet the same core's clock and neighbours, which takes most
#            of the spread out of a shared machine's figures
# --paired   run ours and the floor at the same time (each its own process,
#            on the same core with --core) instead of one after the other:
#            what the machine's neighbours do in a round then falls on both
set -eu

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$ROOT/build"
ROUNDS=3
SECONDS_EACH=8
SETTLE=3000
XVFB=""
ONLY="1,2,3,4,5"
CORE=""
PAIRED=no

while [ $# -gt 0 ]; do
    case "$1" in
        --build) BUILD="$2"; shift 2 ;;
        --rounds) ROUNDS="$2"; shift 2 ;;
        --seconds) SECONDS_EACH="$2"; shift 2 ;;
        --settle) SETTLE="$2"; shift 2 ;;
        --xvfb) XVFB="$2"; shift 2 ;;
        --only) ONLY="$2"; shift 2 ;;
        --core) CORE="$2"; shift 2 ;;
        --paired) PAIRED=yes; shift ;;
        *) echo "idle_bench.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done

HOST="$BUILD/tools/host/q57host"
OURS="$BUILD/plugin/Q57Skelmar_artefacts/Release/VST3/Q57 Skelmar.vst3"
FLOOR="$BUILD/benches/passthrough/Q57IdleFloor_artefacts/Release/VST3/Q57 Idle Floor.vst3"
for f in "$HOST" "$OURS" "$FLOOR"; do
    if [ ! -e "$f" ]; then
        echo "idle_bench.sh: $f is missing (build the Release tree first)" >&2
        exit 1
    fi
done

PIN=""
if [ -n "$CORE" ]; then
    case "$CORE" in
        *[!0-9]*) echo "idle_bench.sh: --core needs a core number, not $CORE" >&2; exit 2 ;;
    esac
    PIN="taskset -c $CORE"
fi

WORK="$(mktemp -d)"
XVFB_PID=""
cleanup() {
    if [ -n "$XVFB_PID" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

if [ -n "$XVFB" ]; then
    if [ -e "/tmp/.X11-unix/X$XVFB" ]; then
        echo "idle_bench.sh: display :$XVFB is taken (pick another --xvfb, or wait for its server to end)" >&2
        exit 1
    fi
    Xvfb ":$XVFB" -screen 0 2600x1600x24 -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    DISPLAY=":$XVFB"
    export DISPLAY
    # The server answers within a few seconds, or the run stops here: a host
    # whose DISPLAY names no server has no editor to measure.
    tries=0
    until xdpyinfo >/dev/null 2>&1; do
        tries=$((tries + 1))
        if [ "$tries" -gt 50 ] || ! kill -0 "$XVFB_PID" 2>/dev/null; then
            echo "idle_bench.sh: Xvfb :$XVFB did not start" >&2
            exit 1
        fi
        sleep 0.1
    done
fi
if [ -z "${DISPLAY:-}" ]; then
    echo "idle_bench.sh: no X display: set DISPLAY or pass --xvfb N" >&2
    exit 1
fi

# The modules write their settings and presets into a home of their own.
mkdir -p "$WORK/home"
RESULTS="$WORK/results"
: > "$RESULTS"

# One measurement: configuration number, which module, round; appends
# "config who round cpu wakeups xerrors" to the results.
measure() {
    config="$1"; who="$2"; round="$3"
    case "$config" in
        1) opts="--instances 1 --editor no" ;;
        2) opts="--instances 16 --editor no" ;;
        3) opts="--instances 1 --editor yes --size 1142x372" ;;
        4) opts="--instances 1 --editor yes --size 2284x744" ;;
        5) opts="--instances 16 --editor yes --size 1142x372" ;;
    esac
    if [ "$who" = ours ]; then bundle="$OURS"; else bundle="$FLOOR"; fi
    # shellcheck disable=SC2086
    line="$(HOME="$WORK/home" XDG_CONFIG_HOME= XDG_DATA_HOME= \
        timeout 600 $PIN "$HOST" idle "$bundle" --seconds "$SECONDS_EACH" --settle "$SETTLE" $opts \
        | tee "$WORK/run-$config-$who-$round.txt" | grep '^idle-result ' || true)"
    if [ -z "$line" ]; then
        echo "idle_bench.sh: configuration $config ($who) gave no result:" >&2
        cat "$WORK/run-$config-$who-$round.txt" >&2
        exit 1
    fi
    size="$(grep -io 'idle editor [0-9]*x[0-9]*' "$WORK/run-$config-$who-$round.txt" | head -n 1 | cut -d' ' -f3)"
    echo "$line" | sed 's/^idle-result //; s/[a-z]*=//g' | {
        read -r cpu wakes errors
        echo "$config $who $round $cpu $wakes $errors ${size:--}" >> "$RESULTS"
    }
}

round=1
while [ "$round" -le "$ROUNDS" ]; do
    for config in $(echo "$ONLY" | tr ',' ' '); do
        if [ $((round % 2)) -eq 1 ]; then first=ours; second=floor; else first=floor; second=ours; fi
        if [ "$PAIRED" = yes ]; then
            measure "$config" "$first" "$round" &
            firstPid=$!
            measure "$config" "$second" "$round" || exit 1
            wait "$firstPid" || exit 1
        else
            measure "$config" "$first" "$round"
            measure "$config" "$second" "$round"
        fi
        echo "round $round, configuration $config done" >&2
    done
    round=$((round + 1))
done

# The table: medians of the rounds, ours beside the floor.
awk -v rounds="$ROUNDS" '
function median(list, n,    i, j, t, a) {
    split(list, a, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
{
    key = $1 " " $2
    cpu[key] = cpu[key] " " $4; wakes[key] = wakes[key] " " $5; errs[key] = errs[key] " " $6
    diffs[$1] = diffs[$1]; n[key]++
    if ($2 == "ours") size[$1] = $7
    seen[$1] = 1
    byRound[$1 " " $3 " " $2] = $4
}
END {
    name[1] = "one instance, no editor"; goal[1] = 0.5
    name[2] = "sixteen instances, no editors"; goal[2] = 1.5
    name[3] = "one idle editor at 1142 x 372"; goal[3] = 0.5
    name[4] = "one idle editor at 2284 x 744"; goal[4] = 1.0
    name[5] = "sixteen instances, one editor"; goal[5] = 2.0
    printf "%-31s | %13s | %13s | %11s | %5s | %17s | %13s\n", "", "Q57 Skelmar", "pass-through", "difference", "goal", "wake-ups/s", "X errors"
    printf "%-31s-+-%13s-+-%13s-+-%11s-+-%5s-+-%17s-+-%13s\n", "-------------------------------", "-------------", "-------------", "-----------", "-----", "-----------------", "-------------"
    for (c = 1; c <= 5; c++) {
        if (! (c in seen)) continue
        o = c " ours"; f = c " floor"
        co = median(cpu[o], n[o]); cf = median(cpu[f], n[f])
        # The difference of each round (same round, alternating order), then its median.
        dl = ""; for (r = 1; r <= rounds; r++) dl = dl " " (byRound[c " " r " ours"] - byRound[c " " r " floor"])
        d = median(dl, rounds)
        wo = median(wakes[o], n[o]); wf = median(wakes[f], n[f])
        eo = median(errs[o], n[o]); ef = median(errs[f], n[f])
        printf "%-31s | %11.2f %% | %11.2f %% | %+7.2f pts | %s%3.1f | %7.0f / %7.0f | %5d / %5d\n", name[c], co, cf, d, (d <= goal[c] ? "+" : "!"), goal[c], wo, wf, eo, ef
    }
    print ""
    print "CPU: % of one core for the whole host process over the measured time (median of " rounds " rounds);"
    print "difference: median of each round\x27s ours minus floor; goal: the most it may be (+ met, ! missed)."
    print "wake-ups/s: the process\x27s voluntary context switches, ours / floor; X errors: ours / floor."
}' "$RESULTS"

[ -z "$CORE" ] || echo "Every host process ran on core $CORE."
[ "$PAIRED" = no ] || echo "Ours and the floor ran at the same time in each round."
echo
echo "Each run:"
awk '{ printf "  configuration %s, round %s, %-5s %6.2f %% %8.1f wake-ups/s %4d X errors %s\n", $1, $3, $2, $4, $5, $6, ($7 == "-" ? "" : $7) }' "$RESULTS"
