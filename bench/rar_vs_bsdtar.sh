#!/bin/sh
# Extract-all of our RAR reader beside bsdtar -xf, on the largest RAR fixture, N times over
# (default 2000): once as N separate runs of each program, and once as N passes inside one
# run of ours, which leaves the start of a Qt program out. Each pass reads the archive once,
# front to back, however many entries it holds.
#   bench/rar_vs_bsdtar.sh [build-dir] [N]     (default: build/default; build rar_bench first)
# The fixtures are ../shared/fixtures/rar beside the repository, or $TD_RAR_FIXTURES_DIR.
set -eu
build=${1:-build/default}
n=${2:-2000}
bench_bin=$(cd "$build" && pwd)/bench/rar_bench
[ -x "$bench_bin" ] || { echo "no $bench_bin: build the target rar_bench first" >&2; exit 1; }
fixtures=$(cd "${TD_RAR_FIXTURES_DIR:-$(dirname "$0")/../../shared/fixtures/rar}" && pwd)
. "$(dirname "$0")/side_by_side.sh"
need_tools bsdtar awk

archive=$(ls -S "$fixtures"/*.rar | head -n 1)
out="$work/out"

ms_now() { echo $(($(date +%s%N) / 1000000)); }

ours_runs() {
    i=0
    while [ $i -lt "$n" ]; do "$bench_bin" extract-all "$archive" "$out" >/dev/null; i=$((i + 1)); done
}
bsdtar_runs() {
    i=0
    while [ $i -lt "$n" ]; do
        rm -rf "$out" && mkdir -p "$out" && bsdtar -xf "$archive" -C "$out"
        i=$((i + 1))
    done
}

# Both must leave the same files before any figure counts.
"$bench_bin" extract-all "$archive" "$work/ours"
mkdir -p "$work/theirs" && bsdtar -xf "$archive" -C "$work/theirs"
diff -r "$work/ours" "$work/theirs" >/dev/null || { echo "the extracted files differ from bsdtar's" >&2; exit 1; }

t0=$(ms_now); ours_runs; t1=$(ms_now); bsdtar_runs; t2=$(ms_now)
"$bench_bin" extract-all "$archive" "$out" "$n"; t3=$(ms_now)

ours=$((t1 - t0)); theirs=$((t2 - t1)); inproc=$((t3 - t2))
echo "archive: $(basename "$archive") ($(wc -c <"$archive") bytes), $n extractions"
echo "ours,   $n runs:         ${ours} ms"
echo "bsdtar, $n runs:         ${theirs} ms"
echo "ours,   $n passes, 1 run: ${inproc} ms"
awk -v a="$ours" -v b="$theirs" -v c="$inproc" 'BEGIN {
    if (b > 0) printf "ours/bsdtar (runs): %.2f   ours in one run/bsdtar: %.2f\n", a / b, c / b }'
