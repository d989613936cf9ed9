#!/bin/sh
# Instructions per second of audio through the module: tools/host's q57host
# renders stereo pink noise in 512-sample blocks through a built VST3 under
# callgrind, and the count of a 2 s render is taken from that of a 12 s one,
# so that loading and set-up drop out. Two figures per case: the whole
# process (host, wrapper and module, as an outside host would count it) and
# the host's process calls alone (callgrind's --toggle-collect on them).
#
#   benches/measure_module.sh [<bundle.vst3>...]   (default: today's build)
#   benches/measure_module.sh --from <commit>      <commit>'s bundle, then today's
#
# The cases: 48 kHz default settings; 48 kHz Modern, full VCO depth, Reverb;
# 96 kHz default settings. With two bundles the last column is the first's
# counts over the second's (how many times fewer the second needs).
set -eu
. "$(dirname "$0")/engine_before.sh"
module_paths
if [ "${1:-}" = "--from" ]; then
    [ $# -eq 2 ] || { echo "usage: $0 --from <commit>" >&2; exit 2; }
    before_tree "$2" Q57Skelmar_VST3
    set -- "$tree/$bundle_path" "$today"
fi
[ $# -gt 0 ] || set -- "$today"
[ -x "$host" ] || { echo "build q57host first (cmake --build build --target q57host)" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 2; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# count <bundle> <seconds> <toggle: yes|no> <render options...>: the count
# of one render. A render that fails (or leaves no count) is tried twice
# more, then the measurement stops: a missing count would read as zero.
count() {
    bundle=$1 seconds=$2 toggle=$3
    shift 3
    set -- --tool=callgrind --callgrind-out-file="$out/cg" "$host" render "$bundle" "$out/out.wav" \
        --seconds "$seconds" --signal pink --block 512 "$@"
    for attempt in 1 2 3; do
        rm -f "$out/cg"
        status=0
        if [ "$toggle" = yes ]; then
            valgrind --toggle-collect='q57host::HostedPlugin::process*' "$@" >"$out/log" 2>&1 || status=$?
        else
            valgrind "$@" >"$out/log" 2>&1 || status=$?
        fi
        summary=$(sed -n 's/^summary: //p' "$out/cg" 2>/dev/null)
        if [ "$status" -eq 0 ] && [ -n "$summary" ]; then
            echo "$summary"
            return 0
        fi
        echo "render of $seconds s failed (attempt $attempt, status $status):" >&2
        grep -v "^==[0-9]*==" "$out/log" | tail -5 >&2
    done
    exit 1
}

# per_second <bundle> <toggle> <render options...>: millions per second of audio.
per_second() {
    bundle=$1 toggle=$2
    shift 2
    short=$(count "$bundle" 2 "$toggle" "$@")
    long=$(count "$bundle" 12 "$toggle" "$@")
    echo "$short $long" | awk '{ printf "%.2f", ($2 - $1) / 10e6 }'
}

echo "wide paths: ${Q57_WIDE_PATHS:-AVX where the processor has it} (Q57_WIDE_PATHS=sse2 turns them off)"
i=0
for bundle in "$@"; do
    i=$((i + 1))
    echo "bundle $i: $bundle"
done
printf '%-34s' "M instructions per s of audio"
for bundle in "$@"; do printf ' %18s' "whole / process"; done
echo
for spec in "48 kHz default|--rate 48000" \
            "48 kHz Modern, VCO 100 %, Reverb|--rate 48000 --set Emulation=Modern;Algorithm=Reverb;LFO Depth=100 %" \
            "96 kHz default|--rate 96000"; do
    label=${spec%%|*}
    options=${spec#*|}
    printf '%-34s' "$label"
    first=
    last=
    for bundle in "$@"; do
        rate=${options%% --set*}
        settings=
        [ "${options#*--set }" = "$options" ] || settings=${options#*--set }
        # shellcheck disable=SC2086
        w=$(per_second "$bundle" no $rate ${settings:+--set "$settings"})
        # shellcheck disable=SC2086
        p=$(per_second "$bundle" yes $rate ${settings:+--set "$settings"})
        printf ' %8s / %7s' "$w" "$p"
        [ -n "$first" ] || first="$w $p"
        last="$w $p"
    done
    [ $# -lt 2 ] || echo "$first $last" | awk '{ printf "   %.2fx / %.2fx", $1 / $3, $2 / $4 }'
    echo
done
