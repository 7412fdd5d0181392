#!/bin/sh
# A Flickr listing's thumbnails beside curl, both against the same fake (bench/flickr_fake, the
# tests' fake as a process of its own, over HTTPS with a certificate made for the run) on
# loopback, which waits <latency> ms (default 20) before every answer, as a distant service would:
#  - ours: bench/flickr_client thumbnails lists the account's <count> photos (default 500), then
#    asks ThumbnailCaches::cachedImageForURL for each one's "s" picture as the rows would, timed
#    from the first ask until every picture is cached (the loads go one after another on the
#    caches' serial queue), and the main thread's longest stretch without a turn of its events;
#  - curl: the same addresses (printed by flickr_client urls outside the time), fetched first by
#    one curl one after another, as ours loads them (the goal's measure), then by xargs -P8
#    curl: eight processes at once, each taking an eighth of the addresses one after another
#    (a process per address would measure curl's start-up, not the service), to show what the
#    serial queue leaves; the farms' names sent to the fake by --connect-to and verified under
#    their own names as ours are.
# Every picture curl fetched is counted outside its time; ours checks its own.
#   bench/flickr_thumbnails_vs_curl.sh [build-dir] [count] [latency ms]
#       (default: $BUILD or build/default, 500, 20; build flickr_client and flickr_fake first)
set -eu
. "$(dirname "$0")/side_by_side.sh"
build=$(build_folder "${1:-}") || exit 1
count=${2:-500}
latency=${3:-20}
ours_bin=$build/bench/flickr_client
fake_bin=$build/bench/flickr_fake
need_built flickr_client flickr_fake
need_tools curl xargs
echo "measuring $build"

export TESSADRIVE_HOME=$work/home
mkdir -p "$TESSADRIVE_HOME"
start_flickr "$fake_bin" "$latency"
fake_command "photos $count" >/dev/null
rest="$flickr_base/services/rest/"
static=https://static.flickr.test
client "$ours_bin" urls "$rest" "$static" "$flickr_port" >"$work/urls.txt"
[ "$(wc -l <"$work/urls.txt")" -eq "$count" ] || { echo "the listing gave $(wc -l <"$work/urls.txt") of $count photos" >&2; exit 1; }
echo "$count photos on farms 1 to 9 of the fake, $latency ms before every answer"

ours() {
    pinned "$ours_bin" thumbnails "$rest" "$static" "$flickr_port" 2>"$work/ours.err" || { cat "$work/ours.err" >&2; exit 1; }
}
# <processes> curls at once, each taking its share of the addresses one after another.
with_curl() {
    per_curl=$(((count + $1 - 1) / $1))
    rm -rf "$work/curl"
    mkdir "$work/curl"
    wall_ms sh -c "xargs -P$1 -n$per_curl curl -sSf --cacert '$FLICKR_CA' --connect-to '::127.0.0.1:$flickr_port' \
        --output-dir '$work/curl' --remote-name-all <'$work/urls.txt'"
    got=$(find "$work/curl" -name '*_s.jpg' -size +0 | wc -l)
    [ "$got" -eq "$count" ] || { echo "curl fetched $got of $count pictures" >&2; exit 1; }
}

echo
alternate "$count thumbnails, $latency ms a request" "ms; ours: main thread's longest stretch ms" ours ours "curl" "with_curl 1"
serial=$ratio stretch=${ours_medians#* }
echo
alternate "$count thumbnails, $latency ms a request" "ms; ours: main thread's longest stretch ms" ours ours "xargs -P8 curl" "with_curl 8"
exec 3>&-
echo
echo "$count Flickr thumbnails: ours / curl time $serial, one after another as ours (at least $count requests of $latency ms, $((count * latency)) ms); $ratio beside eight curls at once; the main thread's longest stretch $stretch ms"
