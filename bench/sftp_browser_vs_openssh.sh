#!/bin/sh
# The SFTP browser's model over the SFTP backend (bench/sftp_browser) beside OpenSSH's sftp -b,
# both to the same asyncssh server on loopback (tests/support/ssh_password_server.py: the backend
# logs in by password, sftp by key), in the same run:
#  1. a folder of <entries> files (default 10,000) listed into the model's sorted rows, beside
#     "ls -l" of it;
#  2. <files> files of <KiB> (default 500 of 100 KiB) sent by the upload queue into an empty folder
#     and fetched back by the download queue (the folder listed, every file checked), beside one
#     sftp session that puts them into another folder and gets them back. Ours also reports each
#     queue's time and the longest stretch its main thread was busy over both.
# Every listing is counted and every copy compared with the files sent, outside the time.
#   bench/sftp_browser_vs_openssh.sh [build-dir] [entries] [files] [KiB]
#       (default: $BUILD or build/default, 10000, 500, 100; build sftp_browser first)
set -eu
. "$(dirname "$0")/side_by_side.sh"
build=$(build_folder "${1:-}") || exit 1
entries=${2:-10000}
files=${3:-500}
kib=${4:-100}
ours_bin=$build/bench/sftp_browser
[ -x "$ours_bin" ] || { echo "no $ours_bin: build the target sftp_browser first" >&2; exit 1; }
need_tools /usr/bin/python3 sftp ssh-keygen diff
server_script=$(cd "$(dirname "$0")/../tests/support" && pwd)/ssh_password_server.py
echo "measuring $build"

ssh-keygen -q -t ed25519 -N '' -f "$work/host_ed25519"
ssh-keygen -q -t ed25519 -N '' -f "$work/client_ed25519"
cp "$work/client_ed25519.pub" "$work/authorized_keys"
root=$work/root
mkdir -p "$root/listed" "$work/home"
port=$(free_port)
export SFTP_PASSWORD=secret TESSADRIVE_HOME="$work/home"
start_pinned /usr/bin/python3 "$server_script" --port "$port" --host-key "$work/host_ed25519" --root "$root" \
    --user alice --password "$SFTP_PASSWORD" --authorized-keys "$work/authorized_keys" \
    >"$work/server.out" 2>"$work/server.log"
for _ in $(seq 200); do
    grep -q ready "$work/server.out" 2>/dev/null && break
    sleep 0.1
done
grep -q ready "$work/server.out" || { cat "$work/server.log" >&2; echo "the server did not start" >&2; exit 1; }
echo "[127.0.0.1]:$port $(cut -d' ' -f1-2 "$work/host_ed25519.pub")" >"$work/known_hosts"

# OpenSSH's client runs a batch file on $CPUS, its output kept; prints the wall milliseconds.
#   openssh_ms <batch file> <output file>
openssh_ms() {
    start=$(date +%s%N)
    pinned sftp -q -b "$1" -i "$work/client_ed25519" -P "$port" -o UserKnownHostsFile="$work/known_hosts" \
        -o StrictHostKeyChecking=yes alice@127.0.0.1 >"$2" 2>"$work/.err" ||
        { echo "failed: sftp -b $1" >&2; cat "$work/.err" >&2; exit 1; }
    end=$(date +%s%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f\n", (b - a) / 1e6 }'
}

# 1. The listing.
i=1
while [ "$i" -le "$entries" ]; do
    : >"$root/listed/$(printf 'entry %05d.txt' "$i")"
    i=$((i + 1))
done
echo "ls -l /listed" >"$work/list.batch"
ours_list() { wall_ms "$ours_bin" list "$port" sftp://127.0.0.1/listed/ "$entries" "$work/ours-list.report"; }
openssh_list() {
    ms=$(openssh_ms "$work/list.batch" "$work/openssh-list.out")
    lines=$(grep -c 'entry ' "$work/openssh-list.out")
    [ "$lines" = "$entries" ] || { echo "sftp listed $lines entries, not $entries" >&2; exit 1; }
    echo "$ms"
}
echo
alternate "listing of $entries entries" "wall ms" ours ours_list sftp openssh_list
list_ratio=$ratio
# shellcheck disable=SC2046 # one value a line
list_model=$(median_of "ours, the request to the sorted rows (ms)" $(cat "$work/ours-list.report"))

# 2. The queues.
source=$work/source
random_files "$source" "$files" "$kib"
both_whole() { # <server folder> <fetched folder> <who>
    diff -rq "$source" "$1" >&2 || { echo "$3 sent other files than the source's" >&2; exit 1; }
    diff -rq "$source" "$2" >&2 || { echo "$3 fetched other files than the source's" >&2; exit 1; }
    rm -rf "$1" "$2"
}
ours_queue() {
    n=$(next_run ours)
    mkdir "$root/ours-$n" "$work/ours-got-$n"
    ms=$(wall_ms "$ours_bin" queue "$port" "$source" "sftp://127.0.0.1/ours-$n/" "$work/ours-got-$n" "$work/ours-queue.report")
    both_whole "$root/ours-$n" "$work/ours-got-$n" ours
    echo "$ms"
}
openssh_queue() {
    n=$(next_run openssh)
    mkdir "$root/openssh-$n" "$work/openssh-got-$n"
    printf 'put %s/* /openssh-%s/\nget /openssh-%s/* %s/\n' "$source" "$n" "$n" "$work/openssh-got-$n" >"$work/queue.batch"
    ms=$(openssh_ms "$work/queue.batch" /dev/null)
    both_whole "$root/openssh-$n" "$work/openssh-got-$n" sftp
    echo "$ms"
}
echo
alternate "$files files of $kib KiB up then down" "wall ms" ours ours_queue sftp openssh_queue
queue_ratio=$ratio
# shellcheck disable=SC2046
up_ms=$(median_of "ours, the upload queue (ms)" $(cut -d' ' -f1 "$work/ours-queue.report"))
# shellcheck disable=SC2046
down_ms=$(median_of "ours, the download queue (ms)" $(cut -d' ' -f2 "$work/ours-queue.report"))
# shellcheck disable=SC2046
stretch=$(median_of "ours, the longest main-thread stretch (ms)" $(cut -d' ' -f3 "$work/ours-queue.report"))

echo
echo "listing of $entries entries: ours / sftp $list_ratio; the model's request to sorted rows $list_model ms"
echo "$files files of $kib KiB up then down: ours / sftp $queue_ratio; upload queue $up_ms ms, download queue $down_ms ms"
echo "longest main-thread stretch during the queues: $stretch ms (aim: under 50)"
