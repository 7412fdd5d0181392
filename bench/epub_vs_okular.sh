#!/bin/sh
# A book of 5,000 chapters opened by us and by Okular. Ours: epub_bench's time from the open to
# the first chapter shown (extraction, container, package, first chapter loaded; the median of
# its own runs). Okular: from its start under Xvfb until its first window is mapped (it has read
# the book by then). The two alternate, on the same cores as the X server.
#   bench/epub_vs_okular.sh [build-dir] [display]   (default: $BUILD or build/default, :64; build
#   epub_bench first; Okular is not in scripts/packages.txt: apt-get install okular)
set -eu
. "$(dirname "$0")/side_by_side.sh"
build=$(build_folder "${1:-}") || exit 1
display=${2:-:64}
bench_bin=$build/bench/epub_bench
[ -x "$bench_bin" ] || { echo "no $bench_bin: build the target epub_bench first" >&2; exit 1; }
need_tools okular Xvfb xdotool python3
echo "measuring $build"
python3 "$(dirname "$0")/make_epub.py" "$work/book.epub" 5000

start_pinned Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1
sleep 1

now() { date +%s.%N; }
# Okular keeps its settings in a home of its own, so that no remembered state changes what it does.
okular_once() {
    start=$(now)
    start_pinned env HOME="$work/okular-home" XDG_CONFIG_HOME="$work/okular-home/.config" DISPLAY="$display" \
        okular "$work/book.epub" >/dev/null 2>&1
    pid=$started
    DISPLAY="$display" client timeout 120 xdotool search --sync --onlyvisible --pid "$pid" >/dev/null
    end=$(now)
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    python3 -c "print(f'{($end - $start) * 1000:.1f}')"
}
mkdir -p "$work/okular-home/.config"
ours_once() {
    pinned env QT_QPA_PLATFORM=offscreen "$bench_bin" "$work/book.epub" 2>/dev/null \
        | sed -n 's/.*open to first chapter shown \([0-9.]*\) ms.*/\1/p'
}

echo
alternate "5,000 chapters: our first chapter shown / Okular's first window" "ms" ours ours_once okular okular_once
