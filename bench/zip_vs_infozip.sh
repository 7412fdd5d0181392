#!/bin/sh
# The archive object beside Info-ZIP's zip and unzip at the same level (6), on the same input:
# a tree of 10,000 small files and one generated 1 GiB file, each zipped and unzipped, with and
# without a password. Ours and Info-ZIP alternate; prints each run's wall time and peak memory,
# the medians and our time over theirs.
#   bench/zip_vs_infozip.sh [build-dir] [MiB]
#                      (default: $BUILD or build/default, 1024; build zip_bench first)
set -eu
. "$(dirname "$0")/side_by_side.sh"
build=$(build_folder "${1:-}") || exit 1
mib=${2:-1024}
ours=$build/bench/zip_bench
[ -x "$ours" ] || { echo "no $ours: build the target zip_bench first" >&2; exit 1; }
need_tools zip unzip python3 base64 /usr/bin/time
echo "measuring $build"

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
base64 -w 76 /dev/urandom | head -c "$((mib * 1048576))" >"$work/big/big.txt"

# Each prints "<ms> <peak KiB>", its output removed before it starts.   <side> <input> <password>
ours_zip() { rm -f "$work/ours.zip"; wall_ms_and_peak "$ours" zip "$work/ours.zip" "$work/$1" $2; }
theirs_zip() { rm -f "$work/theirs.zip"; (cd "$work/$1" && wall_ms_and_peak zip -q -r -6 ${2:+-P "$2"} "$work/theirs.zip" .); }
ours_unzip() { rm -rf "$work/out-ours"; wall_ms_and_peak "$ours" unzip "$work/ours.zip" "$work/out-ours" $2; }
theirs_unzip() { rm -rf "$work/out-theirs"; wall_ms_and_peak unzip -q -o ${2:+-P "$2"} "$work/theirs.zip" -d "$work/out-theirs"; }

for input in tree big; do
    for password in "" secret; do
        label="$input${password:+ (password)}"
        alternate "zip $label" "ms, peak KiB" ours "ours_zip $input '$password'" Info-ZIP "theirs_zip $input '$password'"
        alternate "unzip $label" "ms, peak KiB" ours "ours_unzip $input '$password'" Info-ZIP "theirs_unzip $input '$password'"
        diff -r -q "$work/$input" "$work/out-ours" >/dev/null || { echo "our extraction differs from the input" >&2; exit 1; }
        diff -r -q "$work/$input" "$work/out-theirs" >/dev/null || { echo "Info-ZIP's extraction differs from the input" >&2; exit 1; }
        rm -rf "$work/out-ours" "$work/out-theirs"
    done
done
