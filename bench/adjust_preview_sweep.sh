#!/bin/sh
# The Adjust dialog's preview during a drag of the brightness slider over a 1024 x 768 copy:
# the value changes, the previews started for them, the most on workers at once (at most 2: the
# newest values wait for a place and older waiting ones are dropped), the milliseconds from the
# last change to its preview on screen, and that the preview shown at the end is the last
# values'. Beside it, convert's time for one run of the same adjustment on the same pixels.
#   bench/adjust_preview_sweep.sh [build-dir]
#       (default: $BUILD or build/default; build adjust_preview_sweep first)
set -eu
. "$(dirname "$0")/side_by_side.sh"
build=$(build_folder "${1:-}") || exit 1
bench_bin=$build/bench/adjust_preview_sweep
[ -x "$bench_bin" ] || { echo "no $bench_bin: build the target adjust_preview_sweep first" >&2; exit 1; }
need_tools convert /usr/bin/time
echo "measuring $build"
convert -seed 7 -size 1024x768 plasma:fractal -alpha opaque "$work/copy.png"
mkdir -p "$work/home" && chmod 700 "$work/home"
echo "pace, changes, previews started, most at once, ms from the last change to its preview, end:"
for pace in 16 4 0; do
    XDG_RUNTIME_DIR="$work/home" TESSADRIVE_HOME="$work/home" TESSADRIVE_KEYCHAIN=file QT_QPA_PLATFORM=offscreen \
        "$bench_bin" "$work/copy.png" 100 "$pace" |
        awk -F '\t' -v pace="$pace" '{ printf "  every %2d ms  %4d  %4d  %d%s  %6d ms  %s\n", pace, $1, $2, $3, ($3 > 2 ? " (over 2)" : ""), $4, $5 }'
done
/usr/bin/time -f "%e" -o "$work/convert.time" convert "$work/copy.png" -depth 8 -modulate 200,100,100 "$work/out.png"
echo "convert, one run of the last values (with PNG in and out): $(cat "$work/convert.time") s"
