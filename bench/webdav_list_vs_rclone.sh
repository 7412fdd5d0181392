#!/bin/sh
# A folder of <files> files on Apache httpd with mod_dav (/open/, no password) listed by ours
# (bench/webdav_list: the WebDAV backend into the remote browser's model, until its rows are
# sorted) beside `rclone lsjson` of the same folder (rclone's webdav backend set by its
# environment, no configuration file). Each side is a process that sends the PROPFIND, reads
# the answer and ends; the whole process is timed for both, with its peak memory, and ours also
# reports its time from the PROPFIND to the sorted rows. Both must list every file before any
# figure counts.
#   bench/webdav_list_vs_rclone.sh [build-dir] [files]
#       (default: $BUILD or build/default, 10000; build webdav_apache and webdav_list first)
set -eu
. "$(dirname "$0")/side_by_side.sh"
. "$(dirname "$0")/webdav_apache.sh"
build=$(build_folder "${1:-}") || exit 1
files=${2:-10000}
for bin in webdav_apache webdav_list; do
    [ -x "$build/bench/$bin" ] || { echo "no $build/bench/$bin: build the target $bin first" >&2; exit 1; }
done
need_tools rclone apache2 curl python3 /usr/bin/time
echo "measuring $build"
start_apache

# Names with spaces and capitals in no order (the server lists them in the disk's order),
# sizes up to 64 KiB as the server reports them, with nothing in them to read.
folder=$apache_root/open/many
mkdir -p "$folder"
python3 - "$folder" "$files" <<'PY'
import os, random, sys
folder, count = sys.argv[1], int(sys.argv[2])
words = ["Report", "invoice", "Photo", "notes", "Draft", "scan", "Budget", "letter"]
kinds = ["pdf", "txt", "jpg", "docx", "xlsx", "zip"]
rng = random.Random(7)
for i in rng.sample(range(count), count):
    name = "%s %05d.%s" % (rng.choice(words), i, rng.choice(kinds))
    with open(os.path.join(folder, name), "wb") as f:
        f.truncate(rng.randrange(0, 64 * 1024))
PY
chown -R www-data:www-data "$folder"
url="http://127.0.0.1:$apache_port/open/many/"

# rclone's webdav remote from its environment; a missing configuration file is the default it
# is told to use, not one in $HOME.
export RCLONE_CONFIG=/dev/null RCLONE_WEBDAV_URL="$url" RCLONE_WEBDAV_VENDOR=other
listed=$(rclone lsjson :webdav: | python3 -c 'import json, sys; print(len(json.load(sys.stdin)))')
[ "$listed" = "$files" ] || { echo "rclone lists $listed files, not $files" >&2; exit 1; }
"$build/bench/webdav_list" "$url" "$files" >/dev/null
echo "both list the $files files of $url"
echo

: >"$work/inner"
ours_list() { wall_ms_and_peak "$build/bench/webdav_list" "$url" "$files" "$work/inner"; }
rclone_list() { wall_ms_and_peak rclone lsjson :webdav:; }
alternate "listing a folder of $files files" "wall ms, peak KiB" ours ours_list rclone rclone_list
# shellcheck disable=SC2046 # one value a line
inner=$(median_of "ours, PROPFIND to sorted rows (ms)" $(cat "$work/inner"))

echo
echo "listing $files files: ours / rclone lsjson $ratio (aim: at most 1); ours from the PROPFIND to sorted rows: $inner ms"
