#!/bin/sh
# A 10 MB text as a compressed Palm DOC book (written by txt2pdbdoc), turned into the
# previewer's page, and decoded to a text file, each beside `txt2pdbdoc -d` decoding the same
# book to a text file: wall time of each run and the ratios. The aim: no slower than txt2pdbdoc.
#   bench/palmdoc_vs_txt2pdbdoc.sh [build-dir] [megabytes]
#                    (default: $BUILD or build/default, 10; build palmdoc_bench first)
set -eu
. "$(dirname "$0")/side_by_side.sh"
build=$(build_folder "${1:-}") || exit 1
megabytes=${2:-10}
bench_bin=$build/bench/palmdoc_bench
[ -x "$bench_bin" ] || { echo "no $bench_bin: build the target palmdoc_bench first" >&2; exit 1; }
# The decode alone, linked to the format readers alone; an older build has only palmdoc_bench.
decode_bin=$build/bench/palmdoc_decode
[ -x "$decode_bin" ] || decode_bin=$bench_bin
need_tools txt2pdbdoc python3 cmp
echo "measuring $build"

# Lines of words with markup and runs of spaces, the kind of text the compression is made for.
python3 - "$work/text" "$megabytes" <<'PY'
import random, sys
path, megabytes = sys.argv[1], int(sys.argv[2])
random.seed(24)
words = ["the", "river", "<b>", "R&D", "a>b", "  ", "night", "chapter", "stone", "light", "of", "and", "x"]
with open(path, "w", encoding="ascii", newline="") as out:
    size = 0
    while size < megabytes * 1000 * 1000:
        line = " ".join(random.choice(words) for _ in range(random.randint(3, 16))) + "\n"
        out.write(line)
        size += len(line)
PY
txt2pdbdoc Bench "$work/text" "$work/book.pdb"

"$decode_bin" decode "$work/book.pdb" "$work/ours.txt"
txt2pdbdoc -d "$work/book.pdb" "$work/theirs.txt"
cmp -s "$work/text" "$work/theirs.txt" || { echo "txt2pdbdoc -d did not give the text back" >&2; exit 1; }
cmp -s "$work/text" "$work/ours.txt" || { echo "palmdoc_bench decode did not give the text back" >&2; exit 1; }
echo "text $(($(stat -c %s "$work/text") / 1000)) kB, book $(($(stat -c %s "$work/book.pdb") / 1000)) kB"

echo
# "<wall ms> <ms inside, as the program counts it>" of one of ours: what the start of a
# program costs shows in the difference.   ours_once <program> <its arguments...>
ours_once() {
    binary=$1
    shift
    start=$(date +%s%N)
    inside=$(pinned "$binary" "$@" | awk '{ print $3 * 1000 }')
    awk -v a="$start" -v b="$(date +%s%N)" -v i="$inside" 'BEGIN { printf "%.1f %.1f\n", (b - a) / 1e6, i }'
}
alternate "decode to a text file" "wall ms, ours: ms inside" ours "ours_once '$decode_bin' decode '$work/book.pdb' '$work/ours.txt'" \
    txt2pdbdoc "wall_ms txt2pdbdoc -d '$work/book.pdb' '$work/theirs.txt'"
decode_ratio=$ratio
alternate "the previewer's page / txt2pdbdoc -d" "wall ms, ours: ms inside" ours "ours_once '$bench_bin' page '$work/book.pdb' 4 '$work/ours.html'" \
    txt2pdbdoc "wall_ms txt2pdbdoc -d '$work/book.pdb' '$work/theirs.txt'"
echo
echo "ours / txt2pdbdoc -d: decode $decode_ratio, page $ratio (aim: at most 1)"
