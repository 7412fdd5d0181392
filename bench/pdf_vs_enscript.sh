#!/bin/bash
# A text document of about 10 MB to PDF: the library's export against enscript piped into
# ps2pdf, which lay out and write the same kind of paged text. Prints wall time, peak memory
# and the page count of each.   bench/pdf_vs_enscript.sh [build dir]
set -eu
build=${1:-build/default}
for tool in enscript ps2pdf pdfinfo /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/packages.txt)" >&2; exit 1; }
done
[ -x "$build/bench/pdf_export" ] || { echo "build $build/bench/pdf_export first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prose-like lines of varied length, wrapped by both sides; 10 MB.
python3 - "$work/text.txt" <<'PY'
import random, sys
random.seed(7)
words = "the of and to in is that for it as with was on be by at this from or an are not have".split()
with open(sys.argv[1], "w") as out:
    size = 0
    while size < 10 * 1024 * 1024:
        line = " ".join(random.choice(words) for _ in range(random.randint(3, 30))) + "\n"
        out.write(line)
        size += len(line)
PY

measure() { # label, command...
    local label=$1; shift
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    read -r seconds kib <"$work/time"
    printf '%-22s %8.2f s %8d MiB' "$label" "$seconds" $((kib / 1024))
}

measure "tessadrive export" "$build/bench/pdf_export" "$work/text.txt" "$work/ours.pdf"
echo "   $(pdfinfo "$work/ours.pdf" | awk '/^Pages:/ {print $2}') pages"
measure "enscript | ps2pdf" bash -c "enscript -q -B -p - '$work/text.txt' | ps2pdf - '$work/theirs.pdf'"
echo "   $(pdfinfo "$work/theirs.pdf" | awk '/^Pages:/ {print $2}') pages"
