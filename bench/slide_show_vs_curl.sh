#!/bin/sh
# The remote slide show's change of photo beside curl, against one loopback server over HTTPS
# (bench/delayed_photo_server.py, a certificate made for the run) that waits 0, 200 and then
# 2,000 ms before every answer, as a near, a distant and a struggling photo service would:
#  - ours: bench/slide_show_bench pages the Picasa slide show forward through <count> photos
#    (the first shown before the clock starts), each change tapped once the photo before it
#    shows; its figures are the mean milliseconds a change takes (tap to photo shown) and the
#    main thread's longest stretch without a turn of its events over all the changes, which
#    must stay under 50 ms whatever the delay: the fetch never holds the main thread;
#  - curl: one curl fetching the same photo as many times to /dev/null over one connection,
#    the first (the handshake) left out as ours leaves it out; its figure is the mean of
#    curl's own time_total per transfer.
# The photo is a 1024 x 768 JPEG made by ImageMagick outside the time.
#   bench/slide_show_vs_curl.sh [build-dir] [count]
#       (default: $BUILD or build/default, 12 changes at 0 and 200 ms, 4 at 2,000 ms; build
#       slide_show_bench first)
set -eu
. "$(dirname "$0")/side_by_side.sh"
build=$(build_folder "${1:-}") || exit 1
count=${2:-12}
need_built slide_show_bench
need_tools curl convert openssl python3
echo "measuring $build"

export TESSADRIVE_HOME=$work/home QT_QPA_PLATFORM=offscreen
mkdir -p "$TESSADRIVE_HOME"
convert -seed 7 -size 1024x768 plasma:fractal -quality 85 "$work/photo.jpg"
echo "photo: 1024 x 768 JPEG, $(wc -c <"$work/photo.jpg") bytes"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=127.0.0.1 \
    -addext subjectAltName=IP:127.0.0.1 -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null ||
    { echo "openssl could not make a certificate for 127.0.0.1" >&2; exit 1; }
export SLIDES_CA=$work/cert.pem

# Starts the server with <delay> ms before every answer; sets base.   serve <delay>
serve() {
    : >"$work/server.out"
    start_pinned /usr/bin/python3 "$(dirname "$0")/delayed_photo_server.py" --photo "$work/photo.jpg" --delay "$1" \
        --cert "$work/cert.pem" --key "$work/key.pem" >"$work/server.out" 2>"$work/server.err"
    server_pid=$started
    for _ in $(seq 100); do
        grep -q '^port ' "$work/server.out" 2>/dev/null && break
        sleep 0.1
    done
    grep -q '^port ' "$work/server.out" || { cat "$work/server.err" >&2; echo "the photo server did not start" >&2; exit 1; }
    base="https://127.0.0.1:$(sed -n 's/^port //p' "$work/server.out")"
}

ours() {
    pinned "$build/bench/slide_show_bench" "$base" "$photos" 2>"$work/ours.err" || { cat "$work/ours.err" >&2; exit 1; }
}
with_curl() {
    set --
    i=0
    while [ "$i" -lt "$photos" ]; do
        set -- "$@" -o /dev/null "$base/photo-$i.jpg"
        i=$((i + 1))
    done
    pinned curl -sSf --cacert "$SLIDES_CA" -w '%{time_total}\n' "$@" >"$work/curl.times" 2>"$work/curl.err" ||
        { cat "$work/curl.err" >&2; exit 1; }
    [ "$(wc -l <"$work/curl.times")" -eq "$photos" ] || { echo "curl fetched $(wc -l <"$work/curl.times") of $photos" >&2; exit 1; }
    tail -n +2 "$work/curl.times" | awk '{ total += $1 } END { printf "%.1f\n", total * 1000 / NR }'
}

summary=
for delay in 0 200 2000; do
    changes=$count
    [ "$delay" -lt 2000 ] || changes=4
    photos=$((changes + 1))
    serve "$delay"
    echo
    alternate "$changes photo changes, $delay ms before every answer" "ms a change; ours: main thread's longest stretch ms" \
        ours ours curl with_curl
    stretch=${ours_medians#* }
    summary="$summary
  $delay ms: ours $ours_median ms a change, curl $anchor_median ms a fetch (ours / curl $ratio); the main thread's longest stretch $stretch ms"
    [ "$stretch" -lt 50 ] || echo "  the main thread stood still for $stretch ms (at most 50 wanted)"
    kill "$server_pid"
    wait "$server_pid" 2>/dev/null || true
done
echo
echo "a change of photo in the slide show beside curl -o /dev/null of the same photo:$summary"
