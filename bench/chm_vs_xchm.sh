#!/bin/sh
# A help file of 20,000 topics compiled by chmcmd, opened by us and by xchm. Ours: the document
# opens, its home page's bytes are served over itss, then the contents and index are built
# (chm_bench time). xchm: from its start under Xvfb until its first window is mapped (it has read
# the file and its contents by then). The two alternate, on the same cores as the X server.
#   bench/chm_vs_xchm.sh [build-dir] [display]   (default: $BUILD or build/default, :63; build chm_bench first)
set -eu
. "$(dirname "$0")/side_by_side.sh"
build=$(build_folder "${1:-}") || exit 1
display=${2:-:63}
bench_bin=$build/bench/chm_bench
[ -x "$bench_bin" ] || { echo "no $bench_bin: build the target chm_bench first" >&2; exit 1; }
need_tools xchm Xvfb xdotool chmcmd python3
echo "measuring $build"
"$bench_bin" make "$work/big.chm"

start_pinned Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1
sleep 1

now() { date +%s.%N; }
# Milliseconds from xchm's start to its first visible window; xchm keeps its settings in a home
# of its own so that no remembered state changes what it does.
xchm_once() {
    start=$(now)
    start_pinned env HOME="$work/xchm-home" DISPLAY="$display" xchm "$work/big.chm" >/dev/null 2>&1
    pid=$started
    DISPLAY="$display" client timeout 120 xdotool search --sync --onlyvisible --pid "$pid" >/dev/null
    end=$(now)
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    python3 -c "print(f'{($end - $start) * 1000:.1f}')"
}
mkdir -p "$work/xchm-home"
# "<index built> <first page served> <contents built>", in ms.
ours_once() { pinned "$bench_bin" time "$work/big.chm" | awk '{ print $3, $1, $2 }'; }

echo
alternate "20,000 topics: our contents and index ready / xchm's first window" \
    "ms, ours: first page served ms, contents built ms" ours ours_once xchm xchm_once
