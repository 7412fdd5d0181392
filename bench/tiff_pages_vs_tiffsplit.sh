#!/bin/bash
# The editor's page split of a multi-page TIFF (every page a JPEG of its own, as Save As of an
# uncropped TIFF document makes them) beside what a user would run instead: tiffsplit, then
# convert on each page. The scan is 200 A4 pages at 300 dpi (2480 x 3508, RGB, JPEG-compressed
# strips), one photo-like page repeated by tiffcp. Both sides write JPEG at quality 80 into an
# empty folder of their own, convert under the program's own resource limits. Prints every
# run's wall time and peak memory, the medians and the ratios. Entering the pages as documents
# is not part of it.
#   bench/tiff_pages_vs_tiffsplit.sh [build-dir]   (build image_geometry first)
set -eu
. "$(dirname "$0")/side_by_side.sh"
build=$(build_folder "${1:-}") || exit 1
need_tools convert identify tiffcp tiffsplit tiffinfo /usr/bin/time
need_built image_geometry
echo "measuring $build"
pages=${PAGES:-200}

magick_program_limits

convert -seed 3 -size 2480x3508 plasma:fractal -blur 0x2 -density 300 -units PixelsPerInch -depth 8 -type TrueColor \
    "$work/page.tif"
tiffcp -c jpeg:90 "$work/page.tif" "$work/page-jpeg.tif"
set --
for _ in $(seq "$pages"); do set -- "$@" "$work/page-jpeg.tif"; done
tiffcp "$@" "$work/scan.tif"
set --
[ "$(tiffinfo "$work/scan.tif" 2>/dev/null | grep -c 'TIFF Directory')" -eq "$pages" ] ||
    { echo "the scan does not have $pages pages" >&2; exit 1; }
echo "the scan: $pages pages of 2480x3508, $(($(stat -c %s "$work/scan.tif") / 1048576)) MiB"

# Each side's run in a fresh folder; exec keeps the measured process the one that works.
ours_run() {
    rm -rf "$work/ours"
    mkdir "$work/ours"
    wall_ms_and_peak_mib sh -c 'exec "$0" split "$1" "$2" jpg 80' "$build/bench/image_geometry" "$work/scan.tif" "$work/ours"
}
theirs_run() {
    rm -rf "$work/theirs"
    mkdir "$work/theirs"
    wall_ms_and_peak_mib sh -c 'tiffsplit "$1" "$2/page-" && for page in "$2"/page-*.tif; do
        convert "$page" -quality 80 "${page%.tif}.jpg" && rm "$page" || exit 1; done' sh "$work/scan.tif" "$work/theirs"
}

echo
alternate "split $pages pages into JPEG" "ms, peak MiB" ours ours_run "tiffsplit+convert" theirs_run
ours_count=$(find "$work/ours" -name 'page-*.jpg' | wc -l)
theirs_count=$(find "$work/theirs" -name 'page-*.jpg' | wc -l)
[ "$ours_count" -eq "$pages" ] && [ "$theirs_count" -eq "$pages" ] ||
    { echo "pages written: ours $ours_count, tiffsplit+convert $theirs_count, of $pages" >&2; exit 1; }
echo "first page: ours $(identify -format '%m %wx%h %Q' "$work/ours/page-0.jpg"), theirs $(identify -format '%m %wx%h %Q' "$work/theirs/page-aaa.jpg")"
echo
echo "ours / tiffsplit+convert, medians of $RUNS runs, on cores $CPUS: time $ratio, peak ${ratios##* }"
