#!/bin/sh
# The image editor's main thread while its actions run on a 12-megapixel photo: for each action
# (the grey levels, effects, a flip, the turns, the adjustment, a resize and the straightening),
# the milliseconds from the choice to the new picture shown and the main thread's longest
# stretch without a turn of its events, which must stay under 50 ms: the work runs on a worker
# and only the finished picture comes back.
#   bench/image_editor_responsiveness.sh [build-dir]
#       (default: $BUILD or build/default; build image_editor_bench first)
set -eu
. "$(dirname "$0")/side_by_side.sh"
build=$(build_folder "${1:-}") || exit 1
bench_bin=$build/bench/image_editor_bench
[ -x "$bench_bin" ] || { echo "no $bench_bin: build the target image_editor_bench first" >&2; exit 1; }
need_tools convert
echo "measuring $build"
convert -size 4000x3000 plasma:fractal -seed 7 "$work/photo.png"
mkdir -p "$work/home" && chmod 700 "$work/home"
echo "action, ms to the new picture, main thread's longest stretch in ms (4000 x 3000):"
XDG_RUNTIME_DIR="$work/home" TESSADRIVE_HOME="$work/home" TESSADRIVE_KEYCHAIN=file QT_QPA_PLATFORM=offscreen "$bench_bin" "$work/photo.png" |
    awk -F '\t' '{ printf "  %-20s %7d ms   stretch %4d ms%s\n", $1, $2, $3, ($3 > 50 ? "  (over 50)" : "") }'
