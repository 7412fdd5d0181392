#!/bin/bash
# The recorder's IMA 4:1 encoder and CAF writer on <minutes> (default 10) of mono 44.1 kHz PCM,
# beside ffmpeg's adpcm_ima_qt encoder into CAF on the same samples. The two alternate; prints
# each run's wall time and peak memory, the medians, and how many times faster than real time
# each encodes.
#   bench/ima_caf_vs_ffmpeg.sh [build-dir] [minutes]   (build ima_caf_encode first)
set -eu
. "$(dirname "$0")/side_by_side.sh"
build=$(build_folder "${1:-}") || exit 1
minutes=${2:-10}
need_tools ffmpeg ffprobe /usr/bin/time
[ -x "$build/bench/ima_caf_encode" ] || { echo "build $build/bench/ima_caf_encode first" >&2; exit 1; }
echo "measuring $build"

# Speech-like material: a gliding tone under noise, so that the step sizes keep moving.
seconds=$((minutes * 60))
ffmpeg -nostdin -loglevel error -y -f lavfi -i "aevalsrc=0.4*sin(2*PI*(200+150*sin(2*PI*0.3*t))*t)+0.05*(random(0)-0.5):d=$seconds" \
    -ac 1 -ar 44100 -f s16le "$work/in.raw"

echo
alternate "$minutes min of PCM to IMA 4:1 CAF" "ms, peak KiB" ours "wall_ms_and_peak '$build/bench/ima_caf_encode' '$work/in.raw' '$work/ours.caf'" \
    ffmpeg "wall_ms_and_peak ffmpeg -nostdin -loglevel error -y -f s16le -ar 44100 -ac 1 -i '$work/in.raw' -c:a adpcm_ima_qt '$work/theirs.caf'"
echo "durations: ours $(ffprobe -v error -show_entries stream=duration -of csv=p=0 "$work/ours.caf") s, ffmpeg $(ffprobe -v error -show_entries stream=duration -of csv=p=0 "$work/theirs.caf") s"
echo "times faster than real time: ours $(awk -v s="$seconds" -v m="$ours_median" 'BEGIN { printf "%.0f", s * 1000 / m }'), ffmpeg $(awk -v s="$seconds" -v m="$anchor_median" 'BEGIN { printf "%.0f", s * 1000 / m }')"
echo "ours / ffmpeg: time $ratio"
