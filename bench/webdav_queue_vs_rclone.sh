#!/bin/sh
# The remote browsers' queues over WebDAV (bench/webdav_queue: the browser's model over the
# WebDAV backend, with a library of its own in the work folder) against Apache httpd with mod_dav
# (/open/, no password), beside rclone copy (its webdav backend set by its environment, no
# configuration file), in the same run, on the same server:
#  1. <files> files of <KiB> (default 1,000 of 100 KiB), checked documents of a library, sent by
#     the upload queue into an empty folder, and rclone copy of the same files up into another;
#     then the folder holding them fetched by the download queue (every file checked, each
#     entered into a fresh library as the browser enters it) and by rclone copy into an empty
#     folder. Each side is timed as a whole process; ours up ends with the listing the browser
#     makes after the queue, which is when its busy alert goes.
#  2. One file of <MiB> (default 1 GiB) up and down through the same queues: the program's peak
#     memory (VmHWM) against its resident memory once set up, before the transfer (VmRSS).
# Every transfer is checked outside the time: the uploaded folder against the files sent, the
# downloaded files by their checksums (the library names its files itself), the large file by
# its size and, once each way, byte for byte.
#   bench/webdav_queue_vs_rclone.sh [build-dir] [files] [KiB] [MiB]
#       (default: $BUILD or build/default, 1000, 100, 1024; build webdav_apache and webdav_queue
#       first)
set -eu
. "$(dirname "$0")/side_by_side.sh"
. "$(dirname "$0")/webdav_apache.sh"
build=$(build_folder "${1:-}") || exit 1
files=${2:-1000}
kib=${3:-100}
mib=${4:-1024}
for bin in webdav_apache webdav_queue; do
    [ -x "$build/bench/$bin" ] || { echo "no $build/bench/$bin: build the target $bin first" >&2; exit 1; }
done
need_tools rclone apache2 cmp sha1sum diff
echo "measuring $build"
start_apache
base="http://127.0.0.1:$apache_port/open"
export RCLONE_CONFIG=/dev/null RCLONE_WEBDAV_URL="$base/" RCLONE_WEBDAV_VENDOR=other
mkdir -m 700 "$work/runtime" # for the fills, whose messages are shown

queue() { # <home> <webdav_queue arguments...>
    home=$1
    shift
    env TESSADRIVE_HOME="$home" TESSADRIVE_KEYCHAIN=file XDG_RUNTIME_DIR="$work/runtime" "$build/bench/webdav_queue" "$@"
}
# An empty folder of the server, as httpd's own.   server_folder <name>
server_folder() {
    mkdir "$apache_root/open/$1"
    chown www-data:www-data "$apache_root/open/$1"
}
# The files of a folder by their checksums, whatever their names.   checksums <folder>
checksums() { find "$1" -maxdepth 1 -type f -exec sha1sum {} + | cut -d' ' -f1 | sort; }

# The small files, their checksums, and a server folder holding them that both sides fetch.
source=$work/source
random_files "$source" "$files" "$kib"
checksums "$source" >"$work/source.sums"
cp -r "$source" "$apache_root/open/source"
chown -R www-data:www-data "$apache_root/open/source"
up_home=$work/up-home
queue "$up_home" fill "$source" >/dev/null

sent_whole() { # <server folder>
    diff -rq "$source" "$apache_root/open/$1" >&2 || { echo "the folder $1 differs from the files sent" >&2; exit 1; }
}
fetched_whole() { # <folder> <what>
    checksums "$1" | cmp -s - "$work/source.sums" || { echo "$2 did not fetch the $files files whole" >&2; exit 1; }
}
ours_up() {
    folder=ours-up-$(next_run ours-up)
    server_folder "$folder"
    ms=$(wall_ms env TESSADRIVE_HOME="$up_home" TESSADRIVE_KEYCHAIN=file "$build/bench/webdav_queue" \
        up "$base/$folder/" "$work/ours-up.report")
    sent_whole "$folder"
    echo "$ms"
}
rclone_up() {
    folder=rclone-up-$(next_run rclone-up)
    server_folder "$folder"
    ms=$(wall_ms rclone copy "$source" ":webdav:$folder")
    sent_whole "$folder"
    echo "$ms"
}
ours_down() {
    home=$work/ours-down-$(next_run ours-down)
    ms=$(wall_ms env TESSADRIVE_HOME="$home" TESSADRIVE_KEYCHAIN=file "$build/bench/webdav_queue" \
        down "$base/source/" "$work/ours-down.report")
    fetched_whole "$home/Documents" ours
    rm -rf "$home"
    echo "$ms"
}
rclone_down() {
    target=$work/rclone-down-$(next_run rclone-down)
    mkdir "$target"
    ms=$(wall_ms rclone copy ":webdav:source" "$target")
    fetched_whole "$target" rclone
    rm -rf "$target"
    echo "$ms"
}

echo
alternate "upload of $files files of $kib KiB" "wall ms" ours ours_up rclone rclone_up
up_ratio=$ratio up_ours=$ours_median up_rclone=$anchor_median
# shellcheck disable=SC2046 # one value a line
up_queue=$(median_of "ours, the queue's start to its end (ms)" $(cut -d' ' -f1 "$work/ours-up.report"))
echo
alternate "download of $files files of $kib KiB" "wall ms" ours ours_down rclone rclone_down
down_ratio=$ratio
# shellcheck disable=SC2046
down_queue=$(median_of "ours, the queue's start to its end (ms)" $(cut -d' ' -f1 "$work/ours-down.report"))
rm -rf "$apache_root/open/"ours-up-* "$apache_root/open/"rclone-up-*

# The large file: in a library of its own to send, on the server to fetch.
mkdir "$work/big"
big=$work/big/large.bin
head -c "${mib}M" /dev/urandom >"$big"
bytes=$(stat -c %s "$big")
big_home=$work/big-home
queue "$big_home" fill "$work/big" >/dev/null
server_folder big
cp "$big" "$apache_root/open/big/"
chown www-data:www-data "$apache_root/open/big/large.bin"
# "<wall ms> <queue ms> <idle MiB> <peak MiB> <peak above idle MiB>" of one run of ours.
memory_run() { # <home> <up|down> <folder address> <folder it writes into>
    rm -f "$work/.big.report"
    ms=$(wall_ms env TESSADRIVE_HOME="$1" TESSADRIVE_KEYCHAIN=file "$build/bench/webdav_queue" \
        "$2" "$3" "$work/.big.report")
    written=$(find "$4" -maxdepth 1 -type f -name '*.bin')
    size=$(stat -c %s "$written")
    [ "$size" = "$bytes" ] || { echo "$written has $size bytes, not $bytes" >&2; exit 1; }
    if [ ! -e "$work/.compared-$2" ]; then
        cmp -s "$written" "$big" || { echo "$written differs from the file sent" >&2; exit 1; }
        touch "$work/.compared-$2"
    fi
    awk -v ms="$ms" '{ printf "%s %d %.1f %.1f %.1f\n", ms, $1, $2 / 1024, $3 / 1024, ($3 - $2) / 1024 }' "$work/.big.report"
}
big_figures() { # <up|down>
    : >"$work/.big-runs"
    run=1
    while [ "$run" -le "$RUNS" ]; do
        if [ "$1" = up ]; then
            server_folder "big-up-$run"
            figures=$(memory_run "$big_home" up "$base/big-up-$run/" "$apache_root/open/big-up-$run")
            rm -rf "$apache_root/open/big-up-$run"
        else
            home=$work/big-down-$run
            figures=$(memory_run "$home" down "$base/big/" "$home/Documents")
            rm -rf "$home"
        fi
        echo "  run $run: $figures" >&2
        echo "$figures" >>"$work/.big-runs"
        run=$((run + 1))
    done
    column_medians "$work/.big-runs"
}

echo
echo "$mib MiB up through the upload queue [wall ms, queue ms, idle MiB, peak MiB, peak above idle MiB], $RUNS runs"
set -- $(big_figures up)
echo "  median: $*"
big_up_above=$5 big_up_idle=$3 big_up_peak=$4
echo
echo "$mib MiB down through the download queue [wall ms, queue ms, idle MiB, peak MiB, peak above idle MiB], $RUNS runs"
set -- $(big_figures down)
echo "  median: $*"
big_down_above=$5 big_down_idle=$3 big_down_peak=$4

echo
# The browser waits 0.1 s after each upload and again before the listing, so that its alerts
# settle: shown apart, as no transfer speed removes it.
echo "upload of $files files of $kib KiB: ours / rclone copy $up_ratio (aim: at most 1.5); our queue alone $up_queue ms"
echo "download of $files files of $kib KiB: ours / rclone copy $down_ratio (aim: at most 1.5); our queue alone $down_queue ms"
echo "$mib MiB up: peak $big_up_peak MiB, idle $big_up_idle MiB, $big_up_above MiB above idle (aim: under 100)"
echo "$mib MiB down: peak $big_down_peak MiB, idle $big_down_idle MiB, $big_down_above MiB above idle (aim: under 100)"
