#!/bin/sh
# The archive object beside Info-ZIP's zip and unzip at the same level (6), on the same input:
# a tree of 10,000 small files and one generated 1 GiB file, each zipped and unzipped, with and
# without a password. Prints wall seconds, peak memory and our time over theirs.
#   bench/zip_vs_infozip.sh [build-dir]      (default: build/default; build zip_bench first)
set -eu
build=${1:-build/default}
ours=$(cd "$build" && pwd)/bench/zip_bench
[ -x "$ours" ] || { echo "no $ours: build the target zip_bench first" >&2; exit 1; }
. "$(dirname "$0")/side_by_side.sh"
need_tools zip unzip python3 base64 /usr/bin/time

mkdir -p "$work/tree" "$work/big"
python3 - "$work/tree" <<'PY'
import os, random, sys
random.seed(7)
words = [b"alpha", b"beta", b"gamma", b"delta", b"note", b"page", b"index", b"tessa"]
for i in range(10000):
    folder = os.path.join(sys.argv[1], "d%02d" % (i % 100))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "f%05d.txt" % i), "wb") as f:
        f.write(b" ".join(random.choice(words) for _ in range(random.randint(50, 800))))
PY
# Text-like bytes that deflate to about three quarters, generated rather than stored.
base64 -w 76 /dev/urandom | head -c 1073741824 >"$work/big/big.txt"

# Prints "<seconds> <peak KiB>" of the command.
measure() {
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    cat "$work/time"
}

# compare <label> <ours seconds KiB> <theirs seconds KiB>
compare() {
    set -- "$1" $2 $3
    awk -v l="$1" -v os="$2" -v om="$3" -v ts="$4" -v tm="$5" 'BEGIN {
        printf "%-28s ours %7.2f s %8d KiB   Info-ZIP %7.2f s %8d KiB   ratio %.2f\n", l, os, om, ts, tm, (ts > 0 ? os / ts : 0) }'
}

for input in tree big; do
    for password in "" secret; do
        label="$input${password:+ (password)}"
        rm -f "$work/ours.zip" "$work/theirs.zip"
        o=$(measure "$ours" zip "$work/ours.zip" "$work/$input" $password)
        t=$(cd "$work/$input" && measure zip -q -r -6 ${password:+-P "$password"} "$work/theirs.zip" .)
        compare "zip $label" "$o" "$t"

        rm -rf "$work/out-ours" "$work/out-theirs"
        o=$(measure "$ours" unzip "$work/ours.zip" "$work/out-ours" $password)
        t=$(measure unzip -q -o ${password:+-P "$password"} "$work/theirs.zip" -d "$work/out-theirs")
        compare "unzip $label" "$o" "$t"
        diff -r -q "$work/$input" "$work/out-ours" >/dev/null || { echo "our extraction differs from the input" >&2; exit 1; }
        rm -rf "$work/out-ours" "$work/out-theirs"
    done
done
