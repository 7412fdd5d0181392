#!/bin/sh
# A 50 MB text file to the previewer's page, beside `iconv | sed` doing the same passes (escape
# "&", "<" and ">", line ends to "<br />", pairs of spaces to "&nbsp; "): wall time and peak
# memory of each, and the ratios. The aim: at most twice their time, and a peak under four times
# the file's size.
#   bench/text_to_html_vs_iconv_sed.sh [build-dir] [megabytes] [iconv name] [encoding number]
#                    (default: build/default, 50, WINDOWS-1251, 11; build text_to_html_bench first)
set -eu
build=${1:-build/default}
megabytes=${2:-50}
charset=${3:-WINDOWS-1251}
encoding=${4:-11}
bench_bin=$(cd "$build" && pwd)/bench/text_to_html_bench
[ -x "$bench_bin" ] || { echo "no $bench_bin: build the target text_to_html_bench first" >&2; exit 1; }
for tool in iconv sed python3 /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/packages.txt)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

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

now() { date +%s.%N; }

start=$(now)
/usr/bin/time -f %M -o "$work/iconv.kib" iconv -f "$charset" -t UTF-8 "$work/text" |
    LC_ALL=C /usr/bin/time -f %M -o "$work/sed.kib" sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' \
        -e 's/\r$//' -e 's/\r/<br \/>\n/g' -e 's/$/<br \/>/' -e 's/  /\&nbsp; /g' >"$work/sed.html"
end=$(now)
theirs_s=$(python3 -c "print(f'{$end - $start:.3f}')")
theirs_kib=$(( $(cat "$work/iconv.kib") + $(cat "$work/sed.kib") ))

start=$(now)
/usr/bin/time -f %M -o "$work/ours.kib" "$bench_bin" "$work/text" "$encoding" "$work/ours.html" >"$work/ours.log"
end=$(now)
ours_s=$(python3 -c "print(f'{$end - $start:.3f}')")
ours_kib=$(cat "$work/ours.kib")

python3 - "$bytes" "$theirs_s" "$theirs_kib" "$ours_s" "$ours_kib" <<'PY'
import sys
size, ts, tk, os_, ok = int(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5])
print(f"text file          {size / 1e6:8.1f} MB")
print(f"iconv | sed        {ts:8.3f} s  {tk / 1024:8.1f} MiB peak (both processes)")
print(f"text_to_html_bench {os_:8.3f} s  {ok / 1024:8.1f} MiB peak")
print(f"time ratio (ours / theirs)  {os_ / ts:6.2f}   aim <= 2")
print(f"peak / file size            {ok * 1024 / size:6.2f}   aim < 4")
PY
cat "$work/ours.log"
