#!/bin/bash
# The image editor's perspective correction and Lanczos resize of a 12-megapixel photo
# (4000 x 3000) beside convert doing the same with the same parameters on the same pixels:
# the straightening as the crop of the handles' box, the bilinear reverse distortion with the
# sixteen control values and the crop to the shorter edges; the resize to 3000 x 2000 with the
# Lanczos filter. Both sides start from one raw file of B, G, R, A bytes and write their result
# as one, under the program's own resource limits (as in image_operations_vs_convert.sh).
# Prints every run's wall time and peak memory, the medians and the ratios, and whether the
# pixels agree (within 1 a sample).
#   bench/image_geometry_vs_convert.sh [build-dir]   (build image_geometry first)
set -eu
. "$(dirname "$0")/side_by_side.sh"
build=$(build_folder "${1:-}") || exit 1
need_tools convert compare /usr/bin/time
need_built image_geometry
echo "measuring $build"
width=4000 height=3000

magick_program_limits

convert -seed 7 -size ${width}x${height} plasma:fractal -blur 0x1 -alpha opaque -depth 8 BGRA:"$work/photo.bgra"
raw="-size ${width}x${height} -depth 8 BGRA:$work/photo.bgra"

# A page photographed at an angle: top-left, top-right, bottom-left, bottom-right.
corners="200 150 3800 300 100 2850 3900 2700"
# convert's arguments for the same straightening: the box of each side's handles (box), the
# control values relative to its origin (control), the rectangle of the shorter edges (rectangle).
read -r box control rectangle <<<"$(echo "$corners" | awk '{
    x00 = $1; y00 = $2; x10 = $3; y10 = $4; x01 = $5; y01 = $6; x11 = $7; y11 = $8
    l = (x00 < x01 ? x00 : x01); t = (y00 < y10 ? y00 : y10)
    r = (x10 > x11 ? x10 : x11); b = (y01 > y11 ? y01 : y11)
    top = sqrt((x10 - x00) ^ 2 + (y10 - y00) ^ 2); bottom = sqrt((x11 - x01) ^ 2 + (y11 - y01) ^ 2)
    left = sqrt((x01 - x00) ^ 2 + (y01 - y00) ^ 2); right = sqrt((x11 - x10) ^ 2 + (y11 - y10) ^ 2)
    w = (top < bottom ? top : bottom); h = (left < right ? left : right)
    printf "%dx%d+%d+%d ", r - l, b - t, l, t
    printf "%g,%g,0,0,%g,%g,%.9g,0,%g,%g,0,%.9g,%g,%g,%.9g,%.9g ", x00 - l, y00 - t, x10 - l, y10 - t, w, x01 - l, y01 - t, h, x11 - l, y11 - t, w, h
    printf "%dx%d+0+0\n", w, h }')"

# The two sides' outputs, each the same size, within 1 a sample of each other?
agree() {
    size=$1
    if compare -metric AE -fuzz 0.4% -size "$size" -depth 8 BGRA:"$work/ours.bgra" BGRA:"$work/theirs.bgra" null: 2>"$work/.ae"; then
        echo "same pixels (within 1 a sample)"
    else
        echo "PIXELS DIFFER: $(cat "$work/.ae") samples"
    fi
}

echo
alternate "distort on ${width}x${height}" "ms, peak KiB" ours \
    "wall_ms_and_peak '$build/bench/image_geometry' distort '$work/photo.bgra' $width $height '$work/ours.bgra' $corners" \
    convert "wall_ms_and_peak convert $raw -crop $box +repage -distort BilinearReverse $control +repage -crop $rectangle +repage -depth 8 BGRA:'$work/theirs.bgra'"
distort_summary=$(printf 'distort  time %5s  peak %5s  (ours %8s ms, convert %8s ms) %s' "${ratios%% *}" "${ratios##* }" \
    "$ours_median" "$anchor_median" "$(agree "$("$build/bench/image_geometry" distort "$work/photo.bgra" $width $height \
        "$work/ours.bgra" $corners | cut -d' ' -f2)")")

echo
alternate "resize ${width}x${height} to 3000x2000" "ms, peak KiB" ours \
    "wall_ms_and_peak '$build/bench/image_geometry' resize '$work/photo.bgra' $width $height '$work/ours.bgra' 3000 2000" \
    convert "wall_ms_and_peak convert $raw -filter Lanczos -resize '3000x2000!' -depth 8 BGRA:'$work/theirs.bgra'"
resize_summary=$(printf 'resize   time %5s  peak %5s  (ours %8s ms, convert %8s ms) %s' "${ratios%% *}" "${ratios##* }" \
    "$ours_median" "$anchor_median" "$(agree 3000x2000)")

echo
echo "ours / convert, medians of $RUNS runs, on cores $CPUS:"
echo "$distort_summary"
echo "$resize_summary"
