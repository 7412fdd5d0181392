#!/bin/sh
# A 10 MB text as a compressed Palm DOC book (written by txt2pdbdoc), turned into the
# previewer's page, beside `txt2pdbdoc -d` decoding the same book to a text file: wall time of
# each and the ratio. The aim: no slower than txt2pdbdoc.
#   bench/palmdoc_vs_txt2pdbdoc.sh [build-dir] [megabytes]
#                    (default: build/default, 10; build palmdoc_bench first)
set -eu
build=${1:-build/default}
megabytes=${2:-10}
bench_bin=$(cd "$build" && pwd)/bench/palmdoc_bench
[ -x "$bench_bin" ] || { echo "no $bench_bin: build the target palmdoc_bench first" >&2; exit 1; }
for tool in txt2pdbdoc python3 cmp; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/packages.txt)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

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

now() { date +%s.%N; }
# Wall seconds of one run of the command, its output thrown away.
timed() {
    start=$(now)
    "$@" >/dev/null
    end=$(now)
    python3 -c "print($end - $start)"
}
best() { python3 -c "import sys; print(f'{min(map(float, sys.argv[1:])):.3f}')" "$@"; }

# The best of three runs of each, so a stray hiccup of the machine counts for neither.
theirs=""
decode=""
page=""
for _ in 1 2 3; do
    theirs="$theirs $(timed txt2pdbdoc -d "$work/book.pdb" "$work/theirs.txt")"
    decode="$decode $(timed "$bench_bin" decode "$work/book.pdb" "$work/ours.txt")"
    page="$page $(timed "$bench_bin" page "$work/book.pdb" 4 "$work/ours.html")"
done
cmp -s "$work/text" "$work/theirs.txt" || { echo "txt2pdbdoc -d did not give the text back" >&2; exit 1; }
cmp -s "$work/text" "$work/ours.txt" || { echo "palmdoc_bench decode did not give the text back" >&2; exit 1; }

python3 - "$(stat -c %s "$work/text")" "$(stat -c %s "$work/book.pdb")" $(best $theirs) $(best $decode) \
    $(best $page) <<'PY'
import sys
text, book = int(sys.argv[1]), int(sys.argv[2])
theirs, decode, page = map(float, sys.argv[3:6])
print(f"text {text / 1e6:.1f} MB, book {book / 1e6:.1f} MB (best of three runs)")
print(f"txt2pdbdoc -d            {theirs:8.3f} s")
print(f"palmdoc_bench decode     {decode:8.3f} s   ratio {decode / theirs:5.2f}")
print(f"palmdoc_bench page       {page:8.3f} s   ratio {page / theirs:5.2f}   aim <= 1")
PY
