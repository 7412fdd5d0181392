#!/bin/sh
# The library's web pages beside nginx on loopback, both servers on the same cores:
#  - the library page with <documents> documents against nginx's autoindex of the same folder
#    (the listing nginx gives of a folder: the nearest page it has); each run is the mean of
#    five fetches, each on a new connection;
#  - an upload of <MiB> through the page's form (curl -F) against nginx taking a PUT (dav
#    module) of the same file: throughput, and our peak memory (VmHWM) while it runs.
#   bench/library_page_vs_nginx.sh [build-dir] [documents] [MiB]
#                      (default: $BUILD or build/default, 10000, 1024; build library_server first)
set -eu
. "$(dirname "$0")/side_by_side.sh"
build=$(build_folder "${1:-}") || exit 1
documents=${2:-10000}
mib=${3:-1024}
server_bin=$build/bench/library_server
[ -x "$server_bin" ] || { echo "no $server_bin: build the target library_server first" >&2; exit 1; }
need_tools nginx curl cmp python3
nginx -V 2>&1 | grep -q -- --with-http_dav_module || { echo "this nginx has no dav module" >&2; exit 1; }
echo "measuring $build"
kib() { awk -v k="$2" '$1 == k ":" { print $2 }' "/proc/$1/status"; }

mkdir -p "$work/home" "$work/nginx" "$work/dav"
chmod 755 "$work" "$work/home" "$work/dav"
ours_port=$(free_port)
nginx_port=$(free_port)

start_pinned env TESSADRIVE_HOME="$work/home" TESSADRIVE_KEYCHAIN=file QT_QPA_PLATFORM=offscreen \
    "$server_bin" "$documents" "$ours_port" >"$work/ours.log" 2>&1
ours_pid=$started
for _ in $(seq 1200); do
    grep -q listening "$work/ours.log" 2>/dev/null && break
    kill -0 "$ours_pid" 2>/dev/null || { cat "$work/ours.log"; exit 1; }
    sleep 0.1
done
chmod -R a+rX "$work/home/Documents"

write_nginx_conf 1024 <<CONF
    server {
        listen 127.0.0.1:$nginx_port;
        location / { root $work/home/Documents; autoindex on; }
        location /dav/ {
            alias $work/dav/;
            dav_methods PUT;
            client_max_body_size 0;
        }
    }
CONF
start_nginx
wait_for_url "http://127.0.0.1:$nginx_port/"
wait_for_url "http://127.0.0.1:$ours_port/"
# nginx writes the PUT as its worker's user.
chmod 777 "$work/dav"

client curl -s -o "$work/ours.html" "http://127.0.0.1:$ours_port/"
client curl -s -o "$work/nginx.html" "http://127.0.0.1:$nginx_port/"
rows=$(grep -c '<tr><td><a HREF=' "$work/ours.html" || true)
listed=$(grep -c '<a href=' "$work/nginx.html" || true)
echo "our page lists $rows documents ($(wc -c <"$work/ours.html") bytes), nginx's $((listed - 1)) files ($(wc -c <"$work/nginx.html") bytes)"

# The mean of five fetches of <url>, each on a new connection, in ms.   page_ms <url>
page_ms() {
    total=0
    for _ in 1 2 3 4 5; do
        total="$total + $(client curl -s -o /dev/null -w '%{time_total}' "$1")"
    done
    awk "BEGIN { printf \"%.1f\n\", ($total) * 1000 / 5 }"
}
echo
alternate "the library page of $documents documents / nginx autoindex, mean of 5 fetches a run" "ms" \
    ours "page_ms http://127.0.0.1:$ours_port/" nginx "page_ms http://127.0.0.1:$nginx_port/"
page_ratio=$ratio

head -c "$((mib * 1048576))" /dev/urandom >"$work/up.bin"
chmod 644 "$work/up.bin"
# The page's forms post to its address with the form token.
action=$(curl -s "http://127.0.0.1:$ours_port/" | sed -n 's/.*<form action="\([^"]*\)".*/\1/p' | head -n 1)
# One upload through the form: "<MB/s> <resident KiB before> <peak KiB during>"; the document is
# deleted again through its row's form, so that the page keeps its $documents.
ours_upload() {
    echo 5 >"/proc/$ours_pid/clear_refs"
    resident=$(kib "$ours_pid" VmRSS)
    seconds=$(client curl -s -o /dev/null -w '%{time_total}' -F "file=@$work/up.bin" "http://127.0.0.1:$ours_port$action")
    peak=$(kib "$ours_pid" VmHWM)
    stored=$(ls -t "$work/home/Documents"/*.bin | head -1)
    cmp -s "$work/up.bin" "$stored" || { echo "the uploaded file differs" >&2; exit 1; }
    curl -s -o /dev/null --data-binary "delp=$(basename "$stored")" "http://127.0.0.1:$ours_port$action"
    [ ! -e "$stored" ] || { echo "the uploaded document was not deleted" >&2; exit 1; }
    awk -v s="$seconds" -v m="$mib" -v r="$resident" -v p="$peak" 'BEGIN { printf "%.0f %d %d\n", m * 1.048576 / s, r, p }'
}
nginx_upload() {
    seconds=$(client curl -s -o /dev/null -w '%{time_total}' -T "$work/up.bin" "http://127.0.0.1:$nginx_port/dav/up.bin")
    cmp -s "$work/up.bin" "$work/dav/up.bin" || { echo "nginx's file differs" >&2; exit 1; }
    rm -f "$work/dav/up.bin"
    awk -v s="$seconds" -v m="$mib" 'BEGIN { printf "%.0f\n", m * 1.048576 / s }'
}
alternate "an upload of $mib MiB: our form (curl -F) / nginx PUT" "MB/s, ours: resident KiB before, peak KiB during" \
    ours ours_upload nginx nginx_upload
set -- $ours_medians

echo
echo "library page, $documents documents: ours / nginx autoindex $page_ratio (aim: within 2)"
echo "upload of $mib MiB: ours / nginx $ratio (goal >= 0.5); our memory $(($2 / 1024)) MiB before, $(($3 / 1024)) MiB at the peak (goal < 100 MB)"
