#!/bin/sh
# The WebDAV listing and the photo pages under load, on loopback:
# - PROPFIND Depth 1 on a share of 10,000 documents (median of three), beside nginx listing a
#   folder of the same 10,000 files with autoindex: nginx-light's dav module answers no
#   PROPFIND, so its directory listing is the nearest peer;
# - the first load of an album of 1,000 camera JPEGs: the album page, then its 1,000
#   thumbnails fetched four at a time, and how soon the page answers while they are made.
#   bench/dav_and_photos.sh [build-dir]      (default: build/default; build share_server first)
set -eu
build=${1:-build/default}
server_bin=$(cd "$build" && pwd)/bench/share_server
[ -x "$server_bin" ] || { echo "no $server_bin: build the target share_server first" >&2; exit 1; }
. "$(dirname "$0")/side_by_side.sh"
need_tools nginx curl convert python3 xargs

wait_for() {
    for _ in $(seq 600); do
        [ "$(curl -s -o /dev/null -w '%{http_code}' -X OPTIONS "http://127.0.0.1:$1/")" = 200 ] && return 0
        sleep 0.1
    done
    return 1
}
start_ours() { # mode documents port home
    TESSADRIVE_HOME="$4" TESSADRIVE_KEYCHAIN=file QT_QPA_PLATFORM=offscreen \
        "$server_bin" "$1" "$2" "$3" >"$4.log" 2>&1 &
    pids="$pids $!"
    wait_for "$3" || { cat "$4.log"; exit 1; }
}
median_of_three() { # label, curl arguments...
    label=$1
    shift
    times=
    for _ in 1 2 3; do
        times="$times $(curl -s -o /dev/null -w '%{time_total}' "$@")"
    done
    python3 -c "print(round($(median_of "$label (s)" $times) * 1000))"
}

# 10,000 documents.
mkdir -p "$work/docs"
docs_port=$(free_port)
start_ours 0 10000 "$docs_port" "$work/docs"
propfind_ms=$(median_of_three "our PROPFIND" -X PROPFIND -H 'Depth: 1' "http://127.0.0.1:$docs_port/")
entries=$(curl -s -X PROPFIND -H 'Depth: 1' "http://127.0.0.1:$docs_port/" | grep -o '<D:response' | wc -l)

nginx_port=$(free_port)
chmod 755 "$work" "$work/docs" "$work/docs/Documents"
write_nginx_conf 64 <<CONF
    server {
        listen 127.0.0.1:$nginx_port;
        root $work/docs/Documents;
        autoindex on;
        dav_methods PUT DELETE MKCOL COPY MOVE;
    }
CONF
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" -e "$work/nginx/error.log" &
pids="$pids $!"
wait_for "$nginx_port" || true
autoindex_ms=$(median_of_three "nginx autoindex" "http://127.0.0.1:$nginx_port/")
nginx_propfind=$(curl -s -o /dev/null -w '%{http_code}' -X PROPFIND -H 'Depth: 1' "http://127.0.0.1:$nginx_port/")

# 1,000 camera JPEGs of 3000 by 2000 pixels.
mkdir -p "$work/photos/Pictures"
convert -size 3000x2000 plasma:fractal -quality 90 "$work/photos/Pictures/IMG_0000.JPG"
for i in $(seq 1 999); do cp "$work/photos/Pictures/IMG_0000.JPG" "$work/photos/Pictures/$(printf 'IMG_%04d.JPG' "$i")"; done
photos_port=$(free_port)
start_ours 2 0 "$photos_port" "$work/photos"
base="http://127.0.0.1:$photos_port"
album=
for _ in $(seq 600); do
    album=$(curl -s "$base/" | sed -n 's/.*name="chgg" value="\([^"]*\)".*/\1/p' | head -n 1)
    [ -n "$album" ] && break
    sleep 0.1
done
[ -n "$album" ] || { echo "the album list stayed empty" >&2; exit 1; }
# The pages' forms post to their address with the form token.
action=$(curl -s "$base/" | sed -n 's/.*<form method="POST" action="\([^"]*\)".*/\1/p' | head -n 1)
album_ms=$(curl -s -o /dev/null -w '%{time_total}' -H 'Content-Type: text/plain' --data-binary "chgg=$album" "$base$action" |
    python3 -c 'import sys; print(round(float(sys.stdin.read()) * 1000))')
start=$(date +%s.%N)
seq 0 999 | xargs -P 4 -I{} curl -s -o /dev/null "$base/thumbnail/{}.jpg" &
thumbs=$!
sleep 0.5
# While the thumbnails are being made: how long the album list takes to answer.
during_ms=$(curl -s -o /dev/null -w '%{time_total}' "$base/" | python3 -c 'import sys; print(round(float(sys.stdin.read()) * 1000))')
wait "$thumbs"
thumbs_ms=$(python3 -c "print(round(($(date +%s.%N) - $start) * 1000))")

printf '%-58s %10s\n' "PROPFIND Depth 1, $((entries - 1)) documents (ms)" "$propfind_ms"
printf '%-58s %10s\n' "nginx autoindex of the same folder (ms)" "$autoindex_ms"
printf '%-58s %10s\n' "nginx-light PROPFIND (status; no dav-ext module)" "$nginx_propfind"
printf '%-58s %10s\n' "album page of 1,000 JPEGs, first load (ms)" "$album_ms"
printf '%-58s %10s\n' "its 1,000 thumbnails, 4 at a time (ms)" "$thumbs_ms"
printf '%-58s %10s\n' "album list while they are made (ms)" "$during_ms"
