#!/bin/sh
# Extract-all of our RAR reader beside bsdtar -xf, on three archives: <files> small stored files
# and one stored file of <MiB> (both written by rar_craft into the work folder: no tool in Debian
# writes RAR), and the smallest fixture with many entries (2.6 KB), where the start of each
# program weighs most: each of its runs is <repeat> extractions, shown per extraction. Both sides
# must leave the same files before any figure counts; the output folder is emptied between runs,
# outside the time.
#   bench/rar_vs_bsdtar.sh [build-dir] [files] [MiB] [repeat]
#       (default: $BUILD or build/default, 10000, 512, 200; build rar_bench and rar_craft first)
# rar_craft comes from the measured build, else from $RAR_CRAFT or this repository's build, so
# that an older build without it can be measured. The fixture is rar5-stored-manyfiles.rar in
# ../shared/fixtures/rar beside the repository, or in $TD_RAR_FIXTURES_DIR.
set -eu
. "$(dirname "$0")/side_by_side.sh"
build=$(build_folder "${1:-}") || exit 1
files=${2:-10000}
mib=${3:-512}
repeat=${4:-200}
need_tools bsdtar diff git
bench_bin=$build/bench/rar_bench
[ -x "$bench_bin" ] || { echo "no $bench_bin: build the target rar_bench first" >&2; exit 1; }
root=$(cd "$(dirname "$0")/.." && pwd)
craft=${RAR_CRAFT:-$build/bench/rar_craft}
[ -x "$craft" ] || craft=$root/build/default/bench/rar_craft
[ -x "$craft" ] || { echo "no rar_craft in $build or $root/build/default: build the target rar_craft" >&2; exit 1; }
# Beside the repository; from a worktree, beside the repository the worktree belongs to.
fixtures=${TD_RAR_FIXTURES_DIR:-$root/../shared/fixtures/rar}
[ -d "$fixtures" ] || fixtures=$(cd "$(git -C "$root" rev-parse --git-common-dir)/../.." && pwd)/shared/fixtures/rar
small=$fixtures/rar5-stored-manyfiles.rar
[ -f "$small" ] || { echo "no $small (set TD_RAR_FIXTURES_DIR)" >&2; exit 1; }
echo "measuring $build; archives written by $craft"

pinned "$craft" many "$work/many.rar" "$files"
pinned "$craft" big "$work/big.rar" "$mib"
out=$work/out

ours_once() { rm -rf "$out"; wall_ms "$bench_bin" extract-all "$1" "$out"; }
bsdtar_once() { rm -rf "$out" && mkdir -p "$out"; wall_ms bsdtar -xf "$1" -C "$out"; }
# <repeat> extractions in one pinned shell; prints milliseconds per extraction. Ours empties its
# folder itself; bsdtar writes over the files of the run before, so no further process is
# started in the loop to count for either side.
repeated() {
    rm -rf "$out" && mkdir -p "$out"
    start=$(date +%s%N)
    pinned sh -c 'i=0; while [ $i -lt "$1" ]; do
        if [ "$4" = ours ]; then "$5" extract-all "$2" "$3" >/dev/null; else bsdtar -xf "$2" -C "$3"; fi || exit 1
        i=$((i + 1)); done' repeat "$repeat" "$small" "$out" "$1" "$bench_bin" || { echo "failed: $1 on $small" >&2; exit 1; }
    awk -v a="$start" -v b="$(date +%s%N)" -v n="$repeat" 'BEGIN { printf "%.2f\n", (b - a) / 1e6 / n }'
}

for archive in "$work/many.rar" "$work/big.rar" "$small"; do
    rm -rf "$work/ours" "$work/theirs" && mkdir -p "$work/theirs"
    "$bench_bin" extract-all "$archive" "$work/ours"
    bsdtar -xf "$archive" -C "$work/theirs"
    diff -r "$work/ours" "$work/theirs" >/dev/null || { echo "$archive: the extracted files differ from bsdtar's" >&2; exit 1; }
done
rm -rf "$work/ours" "$work/theirs"

echo
alternate "$files stored files ($(wc -c <"$work/many.rar") bytes)" "ms" ours "ours_once '$work/many.rar'" \
    bsdtar "bsdtar_once '$work/many.rar'"
many_ratio=$ratio
alternate "one stored file of $mib MiB" "ms" ours "ours_once '$work/big.rar'" bsdtar "bsdtar_once '$work/big.rar'"
big_ratio=$ratio
alternate "$(basename "$small") ($(wc -c <"$small") bytes), $repeat extractions a run" "ms per extraction" \
    ours "repeated ours" bsdtar "repeated bsdtar"
small_ratio=$ratio
# The same small archive, $repeat passes inside one run of ours: the start of a Qt program left out.
inside=
for _ in $(seq "$RUNS"); do
    inside="$inside $(wall_ms "$bench_bin" extract-all "$small" "$out" "$repeat" | awk -v n="$repeat" '{ printf "%.2f", $1 / n }')"
done
inside=$(median_of "ours, $repeat passes in one process (ms per extraction)" $inside)

echo
echo "ours / bsdtar: $files files $many_ratio, $mib MiB $big_ratio, $(wc -c <"$small") bytes $small_ratio" \
    "(aim: at most 1.1 on the two large ones); in one process $(awk -v a="$inside" -v b="$anchor_median" 'BEGIN { printf "%.2f", a / b }')"
