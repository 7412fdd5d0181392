#!/bin/sh
# A help file of 20,000 topics compiled by chmcmd, opened by us and by xchm. Ours: the document
# opens, its home page's bytes are served over itss, then the contents and index are built
# (chm_bench time). xchm: from its start under Xvfb until its first window is mapped (it has read
# the file and its contents by then). Best of three runs of each, and the ratio.
#   bench/chm_vs_xchm.sh [build-dir] [display]   (default: build/default, :63; build chm_bench first)
set -eu
build=${1:-build/default}
display=${2:-:63}
bench_bin=$(cd "$build" && pwd)/bench/chm_bench
[ -x "$bench_bin" ] || { echo "no $bench_bin: build the target chm_bench first" >&2; exit 1; }
for tool in xchm Xvfb xdotool chmcmd python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/packages.txt)" >&2; exit 1; }
done
work=$(mktemp -d)
xvfb=""
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
"$bench_bin" make "$work/big.chm"

Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
sleep 1

now() { date +%s.%N; }
# Milliseconds from xchm's start to its first visible window; xchm keeps its settings in a home
# of its own so that no remembered state changes what it does.
xchm_once() {
    HOME="$work/xchm-home" DISPLAY="$display" xchm "$work/big.chm" >/dev/null 2>&1 &
    pid=$!
    start=$(now)
    DISPLAY="$display" timeout 120 xdotool search --sync --onlyvisible --pid "$pid" >/dev/null
    end=$(now)
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    python3 -c "print(($end - $start) * 1000)"
}
mkdir -p "$work/xchm-home"

ours_page="" ours_toc="" ours_idx="" theirs=""
for _ in 1 2 3; do
    set -- $("$bench_bin" time "$work/big.chm")
    ours_page="$ours_page $1" ours_toc="$ours_toc $2" ours_idx="$ours_idx $3"
    theirs="$theirs $(xchm_once)"
done

python3 - "$ours_page" "$ours_toc" "$ours_idx" "$theirs" <<'PY'
import sys
best = [min(map(float, arg.split())) for arg in sys.argv[1:5]]
page, toc, idx, xchm = best
print(f"20,000 topics (best of three runs, milliseconds)")
print(f"  ours: first page served {page:.1f}, contents built {toc:.1f}, index built {idx:.1f}")
print(f"  xchm: first window shown {xchm:.1f}")
print(f"  ratio (our contents and index ready / xchm's window): {idx / xchm:.2f}")
PY
