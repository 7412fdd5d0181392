#!/bin/bash
# The image editor's operations on a 12-megapixel photo (4000 x 3000) beside convert doing the
# same operation with the same parameters on the same pixels. Both sides start from one raw
# file of B, G, R, A bytes and write their result as one, so that neither side's figures hold
# the decoding or encoding of a JPEG or PNG, only the operation, the process and the raw pixels
# in and out. Both run under the same resource limits: convert gets a policy with the program's
# own limits (the program's bundled policy, its resource lines), the coders left open.
# Prints, per operation, every run's wall time and peak memory (and ours the time of the
# operation alone inside the process), the medians and the ratios; the grey-level actions run
# beside convert -colorspace Gray and -posterize 8. Sketch, OilPaint and ReduceNoise take
# minutes on each side: name the operations to run fewer.
#   bench/image_operations_vs_convert.sh [build-dir] [operation...]
#   (default: $BUILD or build/default, every operation; build image_operations first)
set -eu
. "$(dirname "$0")/side_by_side.sh"
build=$(build_folder "${1:-}") || exit 1
shift || true
need_tools convert python3 /usr/bin/time
need_built image_operations
echo "measuring $build"
width=4000 height=3000

# convert's configuration: the program's limits, every coder allowed (it reads and writes raw).
magick_program_limits

# A photo-like picture: fractal plasma, blurred a little, opaque.
convert -seed 7 -size ${width}x${height} plasma:fractal -blur 0x1 -alpha opaque -depth 8 BGRA:"$work/photo.bgra"
raw="-size ${width}x${height} -depth 8 BGRA:$work/photo.bgra"

# Each operation and convert's arguments for it, as the editor's parameters are.
operations=(
    "EnhanceColor|-enhance"
    "AddNoise|+noise Multiplicative"
    "ReduceNoise|-noise 0"
    "Normalize|-normalize"
    "Emboss|-emboss 0x1"
    "Negate|-negate"
    "Sketch|-sketch 0x10+135"
    "Equalize|-equalize"
    "MotionBlur|-motion-blur 0x10+180"
    "DetectEdges|-edge 5"
    "OilPaint|-paint 3"
    "Spread|-spread 3"
    "Monochrome|-quantize Gray +dither -colors 2"
    "AdaptiveThreshold|-lat 3x3+0"
    "AutoGamma|-auto-gamma"
    "AutoLevel|-auto-level"
    "RotateRight|-rotate 90"
    "RotateLeft|-rotate 270"
    "FlipVertical|-flip"
    "FlipHorizontal|-flop"
    "Adjust|-depth 8 -modulate 110,90,105 -sharpen 4x3 +sigmoidal-contrast 2x20"
    "GreyScale|-colorspace Gray"
    "EnhanceGreyScale|-colorspace Gray -posterize 8"
)
# Deterministic operations whose output must be convert's, as a check that both did the same.
same_output=" Negate FlipVertical FlipHorizontal RotateRight RotateLeft Normalize Equalize AutoLevel "

# "<wall ms> <peak KiB> <ms of the operation alone>" of one run of ours.   ours_run <operation>
ours_run() {
    start=$(date +%s%N)
    /usr/bin/time -f %M -o "$work/.peak" taskset -c "$CPUS" "$build/bench/image_operations" "$1" "$work/photo.bgra" \
        $width $height "$work/ours.bgra" >"$work/.alone" 2>"$work/.err" || { echo "failed: $1" >&2; cat "$work/.err" >&2; exit 1; }
    end=$(date +%s%N)
    awk -v a="$start" -v b="$end" -v k="$(tail -n 1 "$work/.peak")" -v alone="$(cat "$work/.alone")" \
        'BEGIN { printf "%.1f %d %s\n", (b - a) / 1e6, k, alone }'
}

# The largest difference of one sample between the two results.
largest_difference() {
    python3 -c 'import sys; a, b = (open(f, "rb").read() for f in sys.argv[1:]); print(max(abs(x - y) for x, y in zip(a, b)) if len(a) == len(b) else "sizes differ")' \
        "$work/ours.bgra" "$work/theirs.bgra"
}

summary=
for entry in "${operations[@]}"; do
    name=${entry%%|*} arguments=${entry#*|}
    if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$name"; then continue; fi
    echo
    alternate "$name on ${width}x${height}" "ms, peak KiB (ours: and ms of the operation alone)" ours "ours_run $name" \
        convert "wall_ms_and_peak convert $raw $arguments -depth 8 BGRA:'$work/theirs.bgra'"
    alone=$(echo "$ours_medians" | awk '{ print $3 }')
    check=
    case $same_output in *" $name "*) check="largest sample difference $(largest_difference)" ;; esac
    summary="$summary$(printf '%-18s time %5s  peak %5s  (ours %8s ms, convert %8s ms; the operation alone %7s ms) %s' \
        "$name" "$(echo "$ratios" | awk '{ print $1 }')" "$(echo "$ratios" | awk '{ print $2 }')" "${ours_median}" \
        "${anchor_median}" "$alone" "$check")"$'\n'
done
echo
echo "ours / convert, medians of $RUNS runs, on cores $CPUS:"
printf '%s' "$summary"
