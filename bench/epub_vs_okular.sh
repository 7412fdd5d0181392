#!/bin/sh
# A book of 5,000 chapters opened by us and by Okular. Ours: epub_bench's median time from the
# open to the first chapter shown (extraction, container, package, first chapter loaded). Okular:
# from its start under Xvfb until its first window is mapped (it has read the book by then).
# Best of three runs of Okular.
#   bench/epub_vs_okular.sh [build-dir] [display]   (default: build/default, :64; build
#   epub_bench first; Okular is not in scripts/packages.txt: apt-get install okular)
set -eu
build=${1:-build/default}
display=${2:-:64}
bench_bin=$(cd "$build" && pwd)/bench/epub_bench
[ -x "$bench_bin" ] || { echo "no $bench_bin: build the target epub_bench first" >&2; exit 1; }
for tool in okular Xvfb xdotool python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done
work=$(mktemp -d)
xvfb=""
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
python3 "$(dirname "$0")/make_epub.py" "$work/book.epub" 5000

Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
sleep 1

now() { date +%s.%N; }
# Okular keeps its settings in a home of its own, so that no remembered state changes what it does.
okular_once() {
    HOME="$work/okular-home" XDG_CONFIG_HOME="$work/okular-home/.config" DISPLAY="$display" \
        okular "$work/book.epub" >/dev/null 2>&1 &
    pid=$!
    start=$(now)
    DISPLAY="$display" timeout 120 xdotool search --sync --onlyvisible --pid "$pid" >/dev/null
    end=$(now)
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    python3 -c "print(($end - $start) * 1000)"
}
mkdir -p "$work/okular-home/.config"

ours=$(QT_QPA_PLATFORM=offscreen "$bench_bin" "$work/book.epub" 2>/dev/null \
    | sed -n 's/.*open to first chapter shown \([0-9.]*\) ms.*/\1/p')
theirs=""
for _ in 1 2 3; do
    theirs="$theirs $(okular_once)"
done

python3 - "$ours" "$theirs" <<'PY'
import sys
ours = float(sys.argv[1])
okular = min(map(float, sys.argv[2].split()))
print("5,000 chapters (milliseconds)")
print(f"  ours: open to first chapter shown {ours:.1f} (median of epub_bench's runs)")
print(f"  okular: first window shown {okular:.1f} (best of three)")
print(f"  ratio (ours / okular): {ours / okular:.2f}")
PY
