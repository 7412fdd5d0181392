#!/bin/sh
# Time to the first chapter of the ePub reader over books of 500 and 5,000 chapters, to show
# how it grows with the book: bench/epub_bench.sh [build folder]
set -eu
build=${1:-build/default}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for chapters in 500 5000; do
    python3 "$(dirname "$0")/make_epub.py" "$work/book$chapters.epub" "$chapters"
    echo "== $chapters chapters ($(du -k "$work/book$chapters.epub" | cut -f1) KiB)"
    QT_QPA_PLATFORM=offscreen "$build/bench/epub_bench" "$work/book$chapters.epub" 2>/dev/null
    # The extraction alone, by Info-ZIP, for scale.
    start=$(date +%s%N)
    unzip -q -o "$work/book$chapters.epub" -d "$work/unzip$chapters"
    echo "unzip -q: $(( ($(date +%s%N) - start) / 1000000 )) ms"
done
