#!/bin/sh
# A 50 MB text file to the previewer's page, beside `iconv | sed` doing the same passes (escape
# "&", "<" and ">", line ends to "<br />", pairs of spaces to "&nbsp; "): wall time and peak
# memory of each (iconv's and sed's together), alternating, and the ratios. The aim: at most
# twice their time, and a peak under four times the file's size.
#   bench/text_to_html_vs_iconv_sed.sh [build-dir] [megabytes] [iconv name] [encoding number]
#           (default: $BUILD or build/default, 50, WINDOWS-1251, 11; build text_to_html_bench first)
set -eu
. "$(dirname "$0")/side_by_side.sh"
build=$(build_folder "${1:-}") || exit 1
megabytes=${2:-50}
charset=${3:-WINDOWS-1251}
encoding=${4:-11}
bench_bin=$build/bench/text_to_html_bench
[ -x "$bench_bin" ] || { echo "no $bench_bin: build the target text_to_html_bench first" >&2; exit 1; }
need_tools iconv sed python3 /usr/bin/time
echo "measuring $build"

# Lines of Latin and Cyrillic words with markup, runs of spaces, tabs and Windows line ends.
python3 - "$work/text.utf8" "$megabytes" <<'PY'
import random, sys
path, megabytes = sys.argv[1], int(sys.argv[2])
random.seed(18)
words = ["text", "file", "<b>", "R&D", "a>b", "  ", "   ", "\t", "привет", "мир", "Документ", "word", "x"]
with open(path, "w", encoding="utf-8", newline="") as out:
    size = 0
    while size < megabytes * 1000 * 1000 * 2:
        line = " ".join(random.choice(words) for _ in range(random.randint(3, 16)))
        line += "\r\n" if random.random() < 0.3 else "\n"
        out.write(line)
        size += len(line.encode("utf-8"))
PY
iconv -f UTF-8 -t "$charset" "$work/text.utf8" >"$work/text.long"
rm "$work/text.utf8"
# The first <megabytes> of it, ended after a line feed.
python3 - "$work/text.long" "$work/text" "$megabytes" <<'PY'
import sys
data = open(sys.argv[1], "rb").read(int(sys.argv[3]) * 1000 * 1000)
open(sys.argv[2], "wb").write(data[: data.rindex(b"\n") + 1])
PY
rm "$work/text.long"
bytes=$(stat -c %s "$work/text")

# "<ms> <peak KiB of both processes>" of iconv | sed, both on $CPUS.
theirs() {
    start=$(date +%s%N)
    pinned /usr/bin/time -f %M -o "$work/iconv.kib" iconv -f "$charset" -t UTF-8 "$work/text" |
        LC_ALL=C pinned /usr/bin/time -f %M -o "$work/sed.kib" sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' \
            -e 's/\r$//' -e 's/\r/<br \/>\n/g' -e 's/$/<br \/>/' -e 's/  /\&nbsp; /g' >"$work/sed.html"
    end=$(date +%s%N)
    awk -v a="$start" -v b="$end" -v k=$(($(cat "$work/iconv.kib") + $(cat "$work/sed.kib"))) 'BEGIN { printf "%.1f %d\n", (b - a) / 1e6, k }'
}

echo "text file $((bytes / 1000)) kB"
alternate "text to the previewer's page / iconv | sed" "ms, peak KiB" \
    ours "wall_ms_and_peak '$bench_bin' '$work/text' '$encoding' '$work/ours.html'" "iconv|sed" theirs
set -- $ours_medians
echo "time ratio (ours / theirs) $ratio   aim <= 2"
awk -v k="$2" -v size="$bytes" 'BEGIN { printf "our peak / file size %.2f   aim < 4\n", k * 1024 / size }'
