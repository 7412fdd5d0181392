#!/bin/bash
# A text document of about <MiB> (default 10) to PDF: the library's export against enscript piped
# into ps2pdf, which lay out and write the same kind of paged text. The two alternate; prints
# each run's wall time and peak memory (enscript's pipeline: its largest process), the medians
# and the page count of each.
#   bench/pdf_vs_enscript.sh [build-dir] [MiB]   (default: $BUILD or build/default, 10; build pdf_export first)
set -eu
. "$(dirname "$0")/side_by_side.sh"
build=$(build_folder "${1:-}") || exit 1
mib=${2:-10}
need_tools enscript ps2pdf pdfinfo /usr/bin/time python3
[ -x "$build/bench/pdf_export" ] || { echo "build $build/bench/pdf_export first" >&2; exit 1; }
echo "measuring $build"

# Prose-like lines of varied length, wrapped by both sides.
python3 - "$work/text.txt" "$mib" <<'PY'
import random, sys
random.seed(7)
words = "the of and to in is that for it as with was on be by at this from or an are not have".split()
with open(sys.argv[1], "w") as out:
    size = 0
    while size < int(sys.argv[2]) * 1024 * 1024:
        line = " ".join(random.choice(words) for _ in range(random.randint(3, 30))) + "\n"
        out.write(line)
        size += len(line)
PY

echo
alternate "$mib MiB of text to PDF" "ms, peak KiB" ours "wall_ms_and_peak '$build/bench/pdf_export' '$work/text.txt' '$work/ours.pdf'" \
    "enscript|ps2pdf" "wall_ms_and_peak bash -c \"enscript -q -B -p - '$work/text.txt' | ps2pdf - '$work/theirs.pdf'\""
echo "pages: ours $(pdfinfo "$work/ours.pdf" | awk '/^Pages:/ {print $2}'), enscript | ps2pdf $(pdfinfo "$work/theirs.pdf" | awk '/^Pages:/ {print $2}')"
echo "ours / enscript | ps2pdf: time $ratio"
