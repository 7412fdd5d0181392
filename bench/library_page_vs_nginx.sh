#!/bin/sh
# The library's web pages beside nginx on loopback:
#  - a 1 GiB upload through the page's form (curl -F) against nginx taking a PUT (dav module)
#    of the same file: throughput, and our peak memory (VmHWM) while it runs;
#  - the library page with 10,000 documents against nginx's autoindex of the same folder:
#    the median time of five fetches, each on a new connection.
#   bench/library_page_vs_nginx.sh [build-dir] [documents]
#                                  (default: build/default, 10000; build library_server first)
set -eu
build=${1:-build/default}
documents=${2:-10000}
server_bin=$(cd "$build" && pwd)/bench/library_server
[ -x "$server_bin" ] || { echo "no $server_bin: build the target library_server first" >&2; exit 1; }
. "$(dirname "$0")/side_by_side.sh"
need_tools nginx curl cmp python3
nginx -V 2>&1 | grep -q -- --with-http_dav_module || { echo "this nginx has no dav module" >&2; exit 1; }
peak_kib() { awk '/VmHWM/ {print $2}' "/proc/$1/status"; }

mkdir -p "$work/home" "$work/nginx" "$work/dav"
chmod 755 "$work" "$work/home" "$work/dav"
ours_port=$(free_port)
nginx_port=$(free_port)

TESSADRIVE_HOME="$work/home" TESSADRIVE_KEYCHAIN=file QT_QPA_PLATFORM=offscreen \
    "$server_bin" "$documents" "$ours_port" >"$work/ours.log" 2>&1 &
ours_pid=$!
for _ in $(seq 600); do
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
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" -e "$work/nginx/error.log" &
nginx_pid=$!
for _ in $(seq 100); do
    [ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$nginx_port/")" = 200 ] && break
    sleep 0.1
done
# nginx writes the PUT as its worker's user.
chmod 777 "$work/dav"

dd if=/dev/urandom of="$work/up.bin" bs=1M count=1024 status=none
chmod 644 "$work/up.bin"
before=$(peak_kib "$ours_pid")
# The page's forms post to its address with the form token.
action=$(curl -s "http://127.0.0.1:$ours_port/" | sed -n 's/.*<form action="\([^"]*\)".*/\1/p' | head -n 1)
ours_up=$(curl -s -o /dev/null -w '%{time_total}' -F "file=@$work/up.bin" "http://127.0.0.1:$ours_port$action")
ours_peak=$(peak_kib "$ours_pid")
stored=$(ls -t "$work/home/Documents"/*.bin | head -1)
cmp "$work/up.bin" "$stored" || { echo "the uploaded file differs" >&2; exit 1; }
nginx_up=$(curl -s -o /dev/null -w '%{time_total}' -T "$work/up.bin" "http://127.0.0.1:$nginx_port/dav/up.bin")
cmp "$work/up.bin" "$work/dav/up.bin" || { echo "nginx's file differs" >&2; exit 1; }
# The uploaded document goes again through its row's Delete form, so the page lists $documents.
curl -s -o /dev/null --data-binary "delp=$(basename "$stored")" "http://127.0.0.1:$ours_port$action"
[ ! -e "$stored" ] || { echo "the uploaded document was not deleted" >&2; exit 1; }
rm -f "$work/dav/up.bin"

ours_page=""
nginx_page=""
for _ in 1 2 3 4 5; do
    ours_page="$ours_page $(curl -s -o "$work/ours.html" -w '%{time_total}' "http://127.0.0.1:$ours_port/")"
    nginx_page="$nginx_page $(curl -s -o "$work/nginx.html" -w '%{time_total}' "http://127.0.0.1:$nginx_port/")"
done
rows=$(grep -c '<tr><td><a HREF=' "$work/ours.html" || true)

python3 - "$ours_up" "$nginx_up" "$before" "$ours_peak" "$(median_of "our page (s)" $ours_page)" \
    "$(median_of "nginx autoindex (s)" $nginx_page)" "$rows" "$documents" <<'PY'
import sys
ours_up, nginx_up, before, peak, ours_page, nginx_page, rows, docs = sys.argv[1:]
mib = 1024.0
print(f"1 GiB upload: ours {mib/float(ours_up):.0f} MB/s (form, curl -F), nginx {mib/float(nginx_up):.0f} MB/s (PUT)"
      f", ratio {float(nginx_up)/float(ours_up):.2f} (goal >= 0.5)")
print(f"our peak memory: {int(before)/1024:.0f} MB before the upload, {int(peak)/1024:.0f} MB after (goal < 100 MB)")
print(f"library page, {docs} documents ({rows} rows): ours {float(ours_page)*1000:.0f} ms,"
      f" nginx autoindex {float(nginx_page)*1000:.0f} ms (goal < 300 ms)")
PY
