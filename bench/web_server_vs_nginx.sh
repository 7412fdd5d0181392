#!/bin/sh
# The web-sharing server beside nginx (one worker process) serving the same files on loopback:
# one 1 GiB file by curl (throughput, and our peak memory), and wrk -t2 -c64 -d20s on a 4 KiB
# file (requests per second).
#   bench/web_server_vs_nginx.sh [build-dir]      (default: build/default; build web_server first)
set -eu
build=${1:-build/default}
server_bin=$(cd "$build" && pwd)/bench/web_server
[ -x "$server_bin" ] || { echo "no $server_bin: build the target web_server first" >&2; exit 1; }
. "$(dirname "$0")/side_by_side.sh"
need_tools nginx curl wrk python3

mkdir -p "$work/files" "$work/home" "$work/nginx"
dd if=/dev/urandom of="$work/files/big.bin" bs=1M count=1024 status=none
head -c 4096 /dev/urandom > "$work/files/small.bin"
# nginx's worker may run as another user.
chmod 755 "$work" "$work/files"
chmod 644 "$work/files/big.bin" "$work/files/small.bin"

ours_port=$(free_port)
nginx_port=$(free_port)
write_nginx_conf 1024 <<CONF
    sendfile on;
    tcp_nopush on;
    keepalive_requests 1000000;
    server {
        listen 127.0.0.1:$nginx_port;
        root $work/files;
    }
CONF

TESSADRIVE_HOME="$work/home" TESSADRIVE_KEYCHAIN=file QT_QPA_PLATFORM=offscreen \
    "$server_bin" "$work/files" "$ours_port" >"$work/ours.log" 2>&1 &
ours_pid=$!
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" -e "$work/nginx/error.log" &
nginx_pid=$!

wait_for() {
    for _ in $(seq 100); do
        [ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$1/small.bin")" = 200 ] && return 0
        sleep 0.1
    done
    return 1
}
wait_for "$ours_port" || { cat "$work/ours.log"; exit 1; }
wait_for "$nginx_port" || { cat "$work/nginx/error.log"; exit 1; }

# The median of three downloads, in MB/s.   throughput <port> <label>
throughput() {
    speeds=
    for _ in 1 2 3; do
        speeds="$speeds $(curl -s -o /dev/null -w '%{speed_download}' "http://127.0.0.1:$1/big.bin")"
    done
    python3 -c "print(round($(median_of "$2 (B/s)" $speeds) / 1e6))"
}
rss_before=$(awk '/VmRSS/ {print $2}' "/proc/$ours_pid/status")
ours_mbs=$(throughput "$ours_port" "our download")
ours_peak=$(awk '/VmHWM/ {print $2}' "/proc/$ours_pid/status")
nginx_mbs=$(throughput "$nginx_port" "nginx download")

requests() { wrk -t2 -c64 -d20s "http://127.0.0.1:$1/small.bin" | awk '/Requests\/sec/ {print int($2)}'; }
ours_rps=$(requests "$ours_port")
nginx_rps=$(requests "$nginx_port")

ratio() { python3 -c "print(f'{$1 / $2:.2f}')"; }
printf '%-34s %12s %12s %8s\n' "" "ours" "nginx" "ratio"
printf '%-34s %12s %12s %8s\n' "1 GiB by curl (MB/s)" "$ours_mbs" "$nginx_mbs" "$(ratio "$ours_mbs" "$nginx_mbs")"
printf '%-34s %12s %12s %8s\n' "4 KiB, wrk -t2 -c64 -d20s (req/s)" "$ours_rps" "$nginx_rps" "$(ratio "$ours_rps" "$nginx_rps")"
printf 'our resident memory: %s KiB before the downloads, %s KiB at its peak\n' "$rss_before" "$ours_peak"
