#!/usr/bin/env bash
# Times Grizzbox2, Tirrow and GrumboChorus next to comparable effects from
# Debian's packages, in one run, on four inputs: the test signal, white noise,
# a burst of noise followed by silence, and a tone decaying through the
# subnormal range to nothing. An effect whose cost depends on what it is fed
# shows it on one of these. The peers are sox's overdrive, band-pass and
# chorus, run as a program, and LADSPA filters and choruses (swh-plugins,
# caps) timed through `fxhost bench`, exactly as the bundles are.
#
# Every figure is ns per stereo frame of 44.1 kHz audio at 512-frame blocks
# (and, for our effects on the test signal, 16-frame blocks), the best of RUNS
# passes over every effect and input (rather than RUNS runs of one effect in
# a row: on a shared machine a neighbour can slow everything down by a third
# for a minute or more, and the passes spread each effect's runs over the
# whole time), twice over: by the clock on the wall around the processing
# calls, and
# by the CPU time of the processing loop less fxhost's own feeding of it, which
# other work on a busy machine inflates less. sox is timed on the same signals:
# its run with the effect minus its plain copy of the file (wall time, and user
# plus system CPU time), divided by the frames, with buffers of 512 stereo
# frames as ours. The shell reads CPU times to the millisecond, so sox gets its
# signal repeated to at least a minute: over a few seconds its effect costs a
# few milliseconds, and the figure would come in steps of several ns a frame.
#
# The summary compares CPU figures: for each of our effects its worst input
# against its best, and on each input its cost against its best peer's.
#
# Usage: host/bench_peers.sh [BUILD_DIR] [SECONDS] [RUNS]
set -euo pipefail

build=${1:-build}
seconds=${2:-20}
runs=${3:-5}
fxhost="$build/bin/fxhost"
bundles="$build/bundles"
ladspa=/usr/lib/ladspa
rate=44100
frames=$((seconds * rate))

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
results="$work/results"

min() { awk -v a="$1" -v b="$2" 'BEGIN {print (b == "" || a + 0 < b + 0) ? a : b}'; }

# report SIGNAL GROUP NAME WALL_NS CPU_NS: one line on screen, one in the
# results. GROUP is the effect a line belongs to; "ours" marks our own.
report() {
    awk -v name="$3" -v wall="$4" -v cpu="$5" -v rate="$rate" 'BEGIN {
        printf "  %-50s %7.1f %7.1f %8.0fx %8.0fx\n", name, wall, cpu, 1e9 / (wall * rate),
               1e9 / (cpu * rate) }'
    printf '%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" "$5" >>"$results"
}

# keep KEY WALL_NS CPU_NS: the best figures so far under KEY ("SIGNAL<TAB>
# GROUP<TAB>NAME"), in the order the keys first came.
declare -A bestWall bestCpu
keys=()
keep() {
    [ -n "${bestWall[$1]+set}" ] || keys+=("$1")
    bestWall[$1]=$(min "$2" "${bestWall[$1]:-}")
    bestCpu[$1]=$(min "$3" "${bestCpu[$1]:-}")
}

# bench SIGNAL GROUP NAME FILE BLOCK ARGS...: one fxhost bench run.
bench() {
    local signal=$1 group=$2 name=$3 file=$4 block=$5 out
    shift 5
    out=$("$fxhost" bench "$@" -i "$file" --block "$block")
    keep "$signal"$'\t'"$group"$'\t'"$name" \
        "$(awk -F': *' '/^ns per stereo frame/ {print $2}' <<<"$out")" \
        "$(awk -F': *' '/^cpu ns per stereo frame/ {print $2}' <<<"$out")"
}

# sox_times ARGS...: "WALL_NS CPU_NS" of one sox run.
sox_times() {
    local start end cpu
    TIMEFORMAT='%3U %3S'
    start=$(date +%s%N)
    cpu=$( { time sox --buffer 4096 "$@" >/dev/null 2>&1; } 2>&1)
    end=$(date +%s%N)
    awk -v w=$((end - start)) -v c="$cpu" 'BEGIN {split(c, t, " "); print w, (t[1] + t[2]) * 1e9}'
}

# sox_effect SIGNAL GROUP FILE EFFECT...: one run of sox's effect on the file
# repeated to soxRepeats times its length, and one of its plain copy, kept
# apart: the report subtracts the best copy from the best effect run. sox's
# buffer of 4096 bytes holds 1024 of its 32-bit samples: 512 stereo frames.
soxRepeats=$(((60 + seconds - 1) / seconds))
soxFrames=$((frames * soxRepeats))
sox_effect() {
    local signal=$1 group=$2 file=$3 long="${3%.wav}.long.wav" t
    shift 3
    [ -e "$long" ] || sox "$file" "$long" repeat "$((soxRepeats - 1))"
    t=$(sox_times "$long" "$work/out.wav")
    keep "$signal"$'\t'"copy"$'\t'"sox" "${t% *}" "${t#* }"
    t=$(sox_times "$long" "$work/out.wav" "$@")
    keep "$signal"$'\t'"$group"$'\t'"sox $*" "${t% *}" "${t#* }"
}

# The inputs, stereo 32-bit float files of SECONDS at 44.1 kHz. The test
# signal is fxhost's own, written through Grizzbox2 with its stomp switch
# off, which passes the input through untouched.
float=(-r "$rate" -c 2 -e floating-point -b 32)
"$fxhost" render "$bundles/Grizzbox2.vst" --set 3=0 --seconds "$seconds" \
    -o "$work/music.wav" >/dev/null
sox -n "${float[@]}" "$work/noise.wav" synth "$seconds" whitenoise vol 0.5
sox -n "${float[@]}" "$work/burst.wav" synth 0.5 whitenoise vol 0.5 pad 0 "$((seconds - 1)).5"
# 440 Hz from 0.5 down by a factor of e every 1/106 of the length: below the
# smallest normal float (1.2e-38) after 82 %, below the smallest subnormal
# (1.4e-45) after 97 %. sox reads the samples as text.
awk -v n="$frames" -v rate="$rate" 'BEGIN {
    for (i = 0; i < n; i++) {
        x = 0.5 * exp(-106 * i / n) * sin(6.283185307179586 * 440 * i / rate)
        printf "%.9g %.9g %.9g\n", i / rate, x, -x
    } }' >"$work/tone.dat"
sox -t dat -r "$rate" -c 2 "$work/tone.dat" "${float[@]}" "$work/tone.wav"
rm "$work/tone.dat"

# One pass: every effect on every input once.
pass() {
    local signal file
    for signal in music noise burst tone; do
        file="$work/$signal.wav"

        bench "$signal" ours "Grizzbox2 (defaults)" "$file" 512 "$bundles/Grizzbox2.vst"
        sox_effect "$signal" fuzz "$file" overdrive

        bench "$signal" ours "Tirrow (default program: low pass)" "$file" 512 \
            "$bundles/Tirrow.component"
        bench "$signal" ours "Tirrow (program 9: all five responses, drive)" "$file" 512 \
            "$bundles/Tirrow.component" --program 9
        bench "$signal" filter "LADSPA svf (swh, band pass, 2 instances)" "$file" 512 \
            "$ladspa/svf_1214.so" --set 2=3 --set 3=1000 --set 5=0.5
        sox_effect "$signal" filter "$file" bandpass 1000 200

        bench "$signal" ours "GrumboChorus (defaults)" "$file" 512 \
            "$bundles/GrumboChorus.component"
        bench "$signal" ours "GrumboChorus (full depth)" "$file" 512 \
            "$bundles/GrumboChorus.component" --set 0=1
        bench "$signal" chorus "LADSPA multivoiceChorus (swh, 2 voices, 2 inst.)" "$file" 512 \
            "$ladspa/multivoice_chorus_1201.so" --set 0=2
        bench "$signal" chorus "LADSPA ChorusI (caps, defaults, 2 instances)" "$file" 512 \
            "$ladspa/caps.so" --label ChorusI
        sox_effect "$signal" chorus "$file" chorus 0.7 0.9 55 0.4 0.25 2 -t

        if [ "$signal" = music ]; then
            bench "$signal" small "Grizzbox2 (defaults, 16-frame blocks)" "$file" 16 \
                "$bundles/Grizzbox2.vst"
            bench "$signal" small "Tirrow (default program, 16-frame blocks)" "$file" 16 \
                "$bundles/Tirrow.component"
            bench "$signal" small "GrumboChorus (defaults, 16-frame blocks)" "$file" 16 \
                "$bundles/GrumboChorus.component"
        fi
    done
}

for ((p = 1; p <= runs; p++)); do
    pass
done

echo "ns per stereo frame, $seconds s of stereo audio at $rate Hz, best of $runs passes"
printf "  %-50s %7s %7s %9s %9s\n" "" "wall" "cpu" "rt(wall)" "rt(cpu)"
shown=""
for key in "${keys[@]}"; do
    IFS=$'\t' read -r signal group name <<<"$key"
    [ "$group" = copy ] && continue
    if [ "$signal" != "$shown" ]; then
        case $signal in
        music) echo "test signal" ;;
        noise) echo "white noise (-6 dBFS)" ;;
        burst) echo "0.5 s of white noise, then silence" ;;
        tone) echo "440 Hz decaying from 0.5 through the subnormal range to 0" ;;
        esac
        shown=$signal
    fi
    wall=${bestWall[$key]}
    cpu=${bestCpu[$key]}
    if [[ $name == sox* ]]; then
        copy="$signal"$'\t'copy$'\t'sox
        wall=$(awk -v a="$wall" -v b="${bestWall[$copy]}" -v f="$soxFrames" 'BEGIN {print (a - b) / f}')
        cpu=$(awk -v a="$cpu" -v b="${bestCpu[$copy]}" -v f="$soxFrames" 'BEGIN {print (a - b) / f}')
    fi
    report "$signal" "$group" "$name" "$wall" "$cpu"
done

# Each of our effects' first line names the peers' group it is measured
# against.
echo
echo "summary (cpu)"
awk -F'\t' '
    function group(name) {
        return name ~ /^Grizzbox2/ ? "fuzz" : name ~ /^Tirrow/ ? "filter" : "chorus"
    }
    $2 == "ours" {
        cost[$3, $1] = $5
        if (!($3 in seen)) { seen[$3] = 1; order[++n] = $3 }
    }
    # A sox figure at or below 0 was lost in the noise of its plain copy.
    $2 != "ours" && $2 != "small" && $5 + 0 > 0 {
        if (!(($2, $1) in best) || $5 + 0 < best[$2, $1]) best[$2, $1] = $5
    }
    $2 == "small" { small[$3] = $5 }
    END {
        split("music noise burst tone", signals, " ")
        for (k = 1; k <= n; k++) {
            name = order[k]; lo = ""; hi = ""; worstPeer = 0
            for (s = 1; s <= 4; s++) {
                c = cost[name, signals[s]]
                if (lo == "" || c < lo) lo = c
                if (hi == "" || c > hi) hi = c
                if ((group(name), signals[s]) in best) {
                    r = c / best[group(name), signals[s]]
                    if (r > worstPeer) worstPeer = r
                }
            }
            printf "  %-50s worst/best input %.2fx, against the best peer at most %.2fx\n",
                   name, hi / lo, worstPeer
        }
        for (name in small) {
            base = name; sub(/, 16-frame blocks/, "", base); sub(/default program/, "default program: low pass", base)
            printf "  %-50s %.2fx its 512-frame cost on the test signal\n", name,
                   small[name] / cost[base, "music"]
        }
    }' "$results"
