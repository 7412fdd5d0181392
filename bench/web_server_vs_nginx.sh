#!/bin/sh
# The web-sharing server beside nginx (one worker process) serving the same files on loopback,
# both on the same cores:
#  - one file of <MiB> (default 1 GiB) downloaded by curl, quiet and under load (wrk -t2 -c24
#    fetching a 4 KiB file on other connections all the while): throughput, and the CPU each
#    server used over the transfer (utime + stime of /proc/PID/stat; nginx's worker), per GiB.
#    Under load that CPU includes serving wrk's requests, the same for both sides. curl comes
#    from 127.0.0.2, so that wrk's connections from 127.0.0.1 do not count against the
#    server's connections per address;
#  - our resident memory just before each loaded download and its peak during it (VmHWM,
#    reset through /proc/PID/clear_refs first), which shows whether it stays flat under load;
#  - wrk -t2 -c64 on the 4 KiB file for <seconds> (default 10): requests per second.
#   bench/web_server_vs_nginx.sh [build-dir] [MiB] [seconds]
#                      (default: $BUILD or build/default, 1024, 10; build web_server first)
set -eu
. "$(dirname "$0")/side_by_side.sh"
build=$(build_folder "${1:-}") || exit 1
mib=${2:-1024}
seconds=${3:-10}
server_bin=$build/bench/web_server
[ -x "$server_bin" ] || { echo "no $server_bin: build the target web_server first" >&2; exit 1; }
need_tools nginx curl wrk python3
echo "measuring $build"

mkdir -p "$work/files" "$work/home"
head -c "$((mib * 1048576))" /dev/urandom >"$work/files/big.bin"
head -c 4096 /dev/urandom >"$work/files/small.bin"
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

start_pinned env TESSADRIVE_HOME="$work/home" TESSADRIVE_KEYCHAIN=file QT_QPA_PLATFORM=offscreen \
    "$server_bin" "$work/files" "$ours_port" >"$work/ours.log" 2>&1
ours_pid=$started
start_nginx
wait_for_url "http://127.0.0.1:$ours_port/small.bin" || { cat "$work/ours.log"; exit 1; }
wait_for_url "http://127.0.0.1:$nginx_port/small.bin" || { cat "$work/nginx/error.log"; exit 1; }
for port in "$ours_port" "$nginx_port"; do
    client curl -s "http://127.0.0.1:$port/big.bin" | cmp -s - "$work/files/big.bin" ||
        { echo "the file served on port $port differs" >&2; exit 1; }
done

kib() { awk -v k="$2" '$1 == k ":" { print $2 }' "/proc/$1/status"; }

# One download of big.bin: "<MB/s> <server CPU s per GiB>".   download <port> <server pid>
download() {
    cpu_before=$(cpu_seconds "$2")
    speed=$(client curl -sS --interface 127.0.0.2 -o /dev/null -w '%{speed_download}' "http://127.0.0.1:$1/big.bin") ||
        { echo "the download from port $1 failed" >&2; exit 1; }
    cpu_after=$(cpu_seconds "$2")
    awk -v s="$speed" -v a="$cpu_before" -v b="$cpu_after" -v m="$mib" \
        'BEGIN { printf "%.0f %.3f\n", s / 1e6, (b - a) * 1024 / m }'
}

# The same with wrk on other connections from a second before to the end; for our server also
# "<resident KiB before> <peak KiB during>".   loaded_download <port> <server pid>
loaded_download() {
    start_client wrk -t2 -c24 -d3600s "http://127.0.0.1:$1/small.bin" >/dev/null 2>&1
    load_pid=$started
    sleep 1
    if [ "$2" = "$ours_pid" ]; then
        echo 5 >"/proc/$2/clear_refs" # the peak starts again from the resident size
        resident=$(kib "$2" VmRSS)
    fi
    figures=$(download "$@")
    [ "$2" = "$ours_pid" ] && figures="$figures $resident $(kib "$2" VmHWM)"
    kill "$load_pid"
    wait "$load_pid" 2>/dev/null || true
    echo "$figures"
}

requests() { client wrk -t2 -c64 -d"${seconds}s" "http://127.0.0.1:$1/small.bin" | awk '/Requests\/sec/ { print int($2) }'; }

echo
alternate "$mib MiB by curl, quiet" "MB/s, server CPU s per GiB" \
    ours "download $ours_port $ours_pid" nginx "download $nginx_port $nginx_worker"
quiet_ratios=$ratios
alternate "$mib MiB by curl under wrk -t2 -c24 on a 4 KiB file" \
    "MB/s, server CPU s per GiB (wrk's requests included), ours: resident KiB before, peak KiB during" \
    ours "loaded_download $ours_port $ours_pid" nginx "loaded_download $nginx_port $nginx_worker"
loaded_ratios=$ratios
set -- $ours_medians
loaded_resident=$3 loaded_peak=$4
alternate "4 KiB, wrk -t2 -c64 -d${seconds}s" "requests/s" ours "requests $ours_port" nginx "requests $nginx_port"

echo
set -- $quiet_ratios
echo "ours / nginx, quiet: throughput $1, CPU per GiB $2"
set -- $loaded_ratios
echo "ours / nginx, under load: throughput $1, CPU per GiB $2 (aim: throughput at least 0.8, CPU per GiB at most 1.3)"
echo "our memory during the loaded download (medians): resident $loaded_resident KiB before, peak $loaded_peak KiB" \
    "(+$(( (loaded_peak - loaded_resident) / 1024 )) MiB)"
echo "4 KiB requests per second: ours / nginx $ratio"
