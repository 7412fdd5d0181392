#!/bin/sh
# Time to the first chapter of the ePub reader over books of 500 and 5,000 chapters, to show
# how it grows with the book, beside Info-ZIP's extraction of the same book for scale (one run;
# epub_bench gives the median of its own), both on $CPUS:
#   bench/epub_bench.sh [build folder]      (default: $BUILD or build/default)
set -eu
. "$(dirname "$0")/side_by_side.sh"
build=$(build_folder "${1:-}") || exit 1
for chapters in 500 5000; do
    python3 "$(dirname "$0")/make_epub.py" "$work/book$chapters.epub" "$chapters"
    echo "== $chapters chapters ($(du -k "$work/book$chapters.epub" | cut -f1) KiB)"
    pinned env QT_QPA_PLATFORM=offscreen "$build/bench/epub_bench" "$work/book$chapters.epub" 2>/dev/null
    # The extraction alone, by Info-ZIP, for scale.
    start=$(date +%s%N)
    pinned unzip -q -o "$work/book$chapters.epub" -d "$work/unzip$chapters"
    echo "unzip -q: $(( ($(date +%s%N) - start) / 1000000 )) ms"
done
