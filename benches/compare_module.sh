#!/bin/sh
# Renders a table of settings through two built VST3 bundles with tools/host's
# q57host (float WAVs) and prints, per case, how far the second's output is
# from the first's in float32 steps, then a summary: the comparison of
# renders through the module that the engine's own reference test (in
# doubles, inside the engine) cannot make.
#
#   benches/compare_module.sh <before.vst3> <after.vst3>
#   benches/compare_module.sh --from <commit>     <commit>'s bundle against today's
#
# The table: every routing in both emulations at 44.1, 48 and 96 kHz, 1X to
# 8X with both memory sizes, the VCO's shapes and sync, delay sync, hold
# with pitch, reverse, trims and the cut, mute, the tap mutes, Delay Bypass,
# the phase switches, pans, separate outputs, odd block lengths, changes
# within the render, loud (the +20 dB switch) and silent inputs; the plucked
# tones (with their silent end) or pink noise. KEEP=<folder> keeps the WAVs.
set -eu
. "$(dirname "$0")/engine_before.sh"
module_paths
if [ "${1:-}" = "--from" ]; then
    [ $# -eq 2 ] || { echo "usage: $0 --from <commit>" >&2; exit 2; }
    before_tree "$2" Q57Skelmar_VST3
    set -- "$tree/$bundle_path" "$today"
fi
[ $# -eq 2 ] || { echo "usage: $0 <before.vst3> <after.vst3> | --from <commit>" >&2; exit 2; }
[ -x "$host" ] || { echo "build q57host first (cmake --build build --target q57host)" >&2; exit 2; }
out=${KEEP:-$(mktemp -d)}
mkdir -p "$out"
[ -n "${KEEP:-}" ] || trap 'rm -rf "$out"' EXIT

short="Delay A=40 ms;Delay B=53 ms;Recirculate A=60 %;Recirculate B=55 %"
# One case a line: name|q57host render options|settings (--set)|changes (--at values, "~" between them)
table() {
    for rate in 44100 48000 96000; do
        for emulation in Hardware Modern; do
            for algorithm in Classic Reverb Parallel Series Ping-Pong Criss-X; do
                echo "$algorithm-$emulation-$rate|--rate $rate --seconds 2|$short;Emulation=$emulation;Algorithm=$algorithm|"
            done
            echo "Loud-$emulation-$rate|--rate $rate --signal pink --level 0.3|$short;Emulation=$emulation;Gain 20dB In=+20 dB;Algorithm=Reverb|"
            echo "Silent-$emulation-$rate|--rate $rate --signal silence|$short;Emulation=$emulation;LFO Depth=100 %|"
            echo "Defaults-$emulation-$rate|--rate $rate --signal pink|Emulation=$emulation|"
        done
    done
    for multiply in 1X 2X 4X 8X; do
        for ram in "256 ms" "2048 ms"; do
            for emulation in Hardware Modern; do
                echo "Multiply$multiply-RAM${ram% ms}-$emulation|--rate 48000 --signal pink|Delay A=30 ms;Recirculate A=50 %;Delay Multiply=$multiply;RAM=$ram;Emulation=$emulation;Algorithm=Series|"
            done
        done
    done
    for shape in Ramp Triangle Square Sine; do
        for emulation in Hardware Modern; do
            echo "VCO-$shape-$emulation|--rate 48000 --signal pink|$short;LFO Depth=100 %;LFO Rate=5.00 Hz;LFO Shape=$shape;Emulation=$emulation;Algorithm=Reverb|"
        done
    done
    echo "VCO-Sync|--rate 48000|$short;LFO Depth=70 %;LFO Sync=SYNC|"
    echo "VCO-Separate-96k|--rate 96000 --signal pink|$short;LFO Depth=100 %;LFO Shape=Sine;Outputs=Separate;Algorithm=Criss-X|"
    for emulation in Hardware Modern; do
        echo "DelaySync-$emulation|--rate 48000|Recirculate A=50 %;Delay Sync=SYNC;Emulation=$emulation|"
        echo "Hold-$emulation|--rate 48000 --seconds 3|$short;Emulation=$emulation|1:Repeat Hold=FROZEN"
        echo "HoldPitch-$emulation|--rate 48000 --seconds 3|$short;Emulation=$emulation;Pitch Slider=5.00 st|1:Repeat Hold=FROZEN"
        echo "HoldReverseTrim-$emulation|--rate 44100 --seconds 3|$short;Emulation=$emulation;Reverse=REVERSE;Trim Start=0.2;Trim End=0.7|1:Repeat Hold=FROZEN"
        echo "HoldCut-$emulation|--rate 96000 --seconds 3|$short;Emulation=$emulation;Hold Cut on Release=CUT|1:Repeat Hold=FROZEN~2:Repeat Hold=LIVE"
        for switch in Mute "Mute Output A" "Mute Output B"; do
            echo "$(echo "$switch" | tr -d ' ')-$emulation|--rate 48000 --seconds 3|$short;Emulation=$emulation|1:$switch=ON~2:$switch=OFF"
        done
        echo "DelayBypass-$emulation|--rate 48000 --seconds 3|$short;Emulation=$emulation|1:Delay Bypass=BYPASSED~2:Delay Bypass=ON"
        echo "Phases-$emulation|--rate 48000|$short;Emulation=$emulation;Phase Invert In=INV;Phase Invert A=INV;Pan A=L50;Pan B=R30|"
        echo "Filters-$emulation|--rate 44100 --signal pink|$short;Emulation=$emulation;Rolloff A=2 kHz;Low Cut B=300 Hz;Adjust=0.70X|"
        echo "Separate-$emulation|--rate 48000|$short;Emulation=$emulation;Outputs=Separate|"
        for block in 1 37 1000 4096; do
            echo "Block$block-$emulation|--rate 48000 --signal pink --block $block|$short;Emulation=$emulation;LFO Depth=50 %|"
        done
        echo "Changes-$emulation|--rate 48000 --seconds 3 --signal pink|$short;Emulation=$emulation|0.5:Delay A=100 ms;LFO Depth=60 %~1:Algorithm=Ping-Pong;Recirculate B=80 %~1.5:Delay Multiply=2X;Rolloff B=3 kHz~2:Emulation=Hardware;Output Mix Master=-3.0 dB~2.5:Emulation=Modern;Algorithm=Reverb"
    done
}

cases=0
identical=0
table > "$out/table.txt"
echo "wide paths: ${Q57_WIDE_PATHS:-AVX where the processor has it} (Q57_WIDE_PATHS=sse2 turns them off)"
printf '%-28s %10s %10s %12s %14s\n' case differing "max steps" "quiet steps" "largest/RMS"
while IFS='|' read -r name options settings changes; do
    for side in 1 2; do
        if [ "$side" = 1 ]; then bundle=$1; else bundle=$2; fi
        at=$(printf '%s\n' "$changes" | tr '~' '\n' | while IFS= read -r line; do [ -z "$line" ] || printf -- '--at\n%s\n' "$line"; done)
        # The --at pairs as separate arguments, one a line.
        # shellcheck disable=SC2086
        (
            IFS='
'
            # shellcheck disable=SC2086
            "$host" render "$bundle" "$out/$name.$side.wav" --bits 32 $(echo "$options" | tr ' ' '\n') --set "$settings" $at >/dev/null 2>"$out/$name.$side.err" \
                || { echo "render of $name failed:" >&2; cat "$out/$name.$side.err" >&2; exit 1; }
        )
    done
    "$host" compare "$out/$name.1.wav" "$out/$name.2.wav" > "$out/$name.txt"
    # channel lines: "channel C: N of M samples differ (P %, O by one step); largest S float32 steps
    # (Q below 2^-10), V in value, R of the RMS level L"
    awk -v name="$name" '/^channel/ { d += $3; n += $5; gsub(/[(),;]/, " ", $0);
            for (i = 1; i <= NF; ++i) { if ($i == "largest" && $(i + 2) == "float32") { if ($(i + 1) + 0 > s) s = $(i + 1) + 0; if ($(i + 4) + 0 > q) q = $(i + 4) + 0 }
                                        if ($i == "RMS" && $(i - 1) == "the" && $(i - 3) + 0 > r) r = $(i - 3) + 0 } }
         END { printf "%-28s %9.4f%% %10d %12d %14.3g\n", name, (n > 0 ? 100 * d / n : 0), s, q, r }' "$out/$name.txt"
    cases=$((cases + 1))
    grep -q "^largest difference: 0 float32" "$out/$name.txt" && identical=$((identical + 1))
done < "$out/table.txt"
echo "$cases cases, $identical identical to the float32 bit"
