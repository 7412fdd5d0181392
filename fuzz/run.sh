#!/bin/sh
# Builds the web server's fuzz target with the "fuzz" preset and runs it over a copy of the seed
# corpus (real requests as curl and python3 send them, behind one byte of settings).
#   fuzz/run.sh [seconds]     (default 180)
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-180}
[ -f build/fuzz/build.ninja ] || cmake --preset fuzz >/dev/null
cmake --build build/fuzz --target http_fuzzer -j3
work=build/fuzz/corpus
mkdir -p "$work"
cp fuzz/corpus/* "$work/"
ASAN_OPTIONS=detect_leaks=1 build/fuzz/fuzz/http_fuzzer -max_total_time="$seconds" -max_len=4096 \
    -timeout=20 -rss_limit_mb=2048 "$work"
