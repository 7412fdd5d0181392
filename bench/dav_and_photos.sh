#!/bin/sh
# The WebDAV listing and the photo pages on loopback, the servers on the same cores:
# - PROPFIND Depth 1 on a share of <documents> documents, beside nginx answering for a folder of
#   the same files: its PROPFIND where its dav module has one (Debian's answers none: that takes
#   a module from outside), else its autoindex listing, the nearest peer; the output names it;
# - ours alone: the first load of an album of <photos> camera JPEGs, the album page, then its
#   thumbnails fetched four at a time, and how soon the page answers while they are made.
#   bench/dav_and_photos.sh [build-dir] [documents] [photos]
#                      (default: $BUILD or build/default, 10000, 1000; build share_server first)
set -eu
. "$(dirname "$0")/side_by_side.sh"
build=$(build_folder "${1:-}") || exit 1
documents=${2:-10000}
photos=${3:-1000}
server_bin=$build/bench/share_server
[ -x "$server_bin" ] || { echo "no $server_bin: build the target share_server first" >&2; exit 1; }
need_tools nginx curl convert python3 xargs
echo "measuring $build"

start_ours() { # mode documents port home
    start_pinned env TESSADRIVE_HOME="$4" TESSADRIVE_KEYCHAIN=file QT_QPA_PLATFORM=offscreen \
        "$server_bin" "$1" "$2" "$3" >"$4.log" 2>&1
    wait_for_url "http://127.0.0.1:$3/" 200 OPTIONS || { cat "$4.log"; exit 1; }
}
# The time of one request in ms.   request_ms <curl arguments...>
request_ms() { client curl -s -o /dev/null -w '%{time_total}' "$@" | awk '{ printf "%.1f\n", $1 * 1000 }'; }

mkdir -p "$work/docs"
docs_port=$(free_port)
start_ours 0 "$documents" "$docs_port" "$work/docs"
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
start_nginx
wait_for_url "http://127.0.0.1:$nginx_port/"
listed=$(curl -s "http://127.0.0.1:$nginx_port/" | grep -c '<a href=' || true)
# nginx's own dav module answers no PROPFIND (that takes a module from outside); when it does
# answer, it is the anchor, else the autoindex listing of the same folder is.
if [ "$(curl -s -o /dev/null -w '%{http_code}' -X PROPFIND -H 'Depth: 1' "http://127.0.0.1:$nginx_port/")" = 207 ]; then
    anchor="nginx PROPFIND" anchor_request="-X PROPFIND -H Depth:1 http://127.0.0.1:$nginx_port/"
else
    anchor="nginx autoindex" anchor_request="http://127.0.0.1:$nginx_port/"
fi
echo "our multistatus has $((entries - 1)) documents; nginx lists $((listed - 1)) files; the anchor is $anchor"
echo
alternate "PROPFIND Depth 1 of $documents documents / $anchor of the same folder" "ms" \
    ours "request_ms -X PROPFIND -H Depth:1 http://127.0.0.1:$docs_port/" "$(echo "$anchor" | tr ' ' _)" \
    "request_ms $anchor_request"
propfind_ratio=$ratio

# Our photo pages alone (no peer has them): $photos camera JPEGs of 3000 by 2000 pixels.
mkdir -p "$work/photos/Pictures"
convert -size 3000x2000 plasma:fractal -quality 90 "$work/photos/Pictures/IMG_0000.JPG"
for i in $(seq 1 $((photos - 1))); do cp "$work/photos/Pictures/IMG_0000.JPG" "$work/photos/Pictures/$(printf 'IMG_%04d.JPG' "$i")"; done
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
album_ms=$(client curl -s -o /dev/null -w '%{time_total}' -H 'Content-Type: text/plain' --data-binary "chgg=$album" "$base$action" |
    python3 -c 'import sys; print(round(float(sys.stdin.read()) * 1000))')
start=$(date +%s.%N)
start_client sh -c 'seq 0 $(($1 - 1)) | xargs -P 4 -I{} curl -s -o /dev/null "$2/thumbnail/{}.jpg"' thumbs "$photos" "$base"
thumbs=$started
sleep 0.5
# While the thumbnails are being made: how long the album list takes to answer.
during_ms=$(client curl -s -o /dev/null -w '%{time_total}' "$base/" | python3 -c 'import sys; print(round(float(sys.stdin.read()) * 1000))')
wait "$thumbs"
thumbs_ms=$(python3 -c "print(round(($(date +%s.%N) - $start) * 1000))")

echo
echo "PROPFIND of $documents documents: ours / $anchor $propfind_ratio (aim: within 2)"
printf '%-58s %10s\n' "album page of $photos JPEGs, first load (ms)" "$album_ms"
printf '%-58s %10s\n' "its $photos thumbnails, 4 at a time (ms)" "$thumbs_ms"
printf '%-58s %10s\n' "album list while they are made (ms)" "$during_ms"
