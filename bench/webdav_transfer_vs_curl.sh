#!/bin/sh
# One file of <MiB> (default 1 GiB) down (GET) and up (PUT) between Apache httpd with mod_dav
# (/open/, no password) and ours (bench/webdav_transfer: the WebDAV backend's download and
# upload, as the browsers fetch and send files) beside curl, in the same run: each side's
# throughput in MiB/s over the whole process and its peak memory. Every download is checked by
# its size and every upload by the size the server kept, and one of each byte for byte, outside
# the time. Our peak is also taken once on a file of a sixteenth of the size: memory that
# grows with the file shows there.
# Ours puts a download in place only once it is on the disk (the save file syncs it before the
# rename); curl leaves it in the page cache. On a slow disk that sync is a good part of ours.
#   bench/webdav_transfer_vs_curl.sh [build-dir] [MiB]
#       (default: $BUILD or build/default, 1024; build webdav_apache and webdav_transfer first)
set -eu
. "$(dirname "$0")/side_by_side.sh"
. "$(dirname "$0")/webdav_apache.sh"
build=$(build_folder "${1:-}") || exit 1
mib=${2:-1024}
for bin in webdav_apache webdav_transfer; do
    [ -x "$build/bench/$bin" ] || { echo "no $build/bench/$bin: build the target $bin first" >&2; exit 1; }
done
ours_bin=$build/bench/webdav_transfer
need_tools curl cmp apache2 /usr/bin/time
echo "measuring $build"
start_apache

base="http://127.0.0.1:$apache_port/open"
source=$apache_root/open/source.bin
head -c "${mib}M" /dev/urandom >"$source"
small=$apache_root/open/small.bin
head -c "$((mib * 64))K" "$source" >"$small"
chown www-data:www-data "$source" "$small"
bytes=$(stat -c %s "$source")
down=$work/down.bin
up=$apache_root/open/up.bin

# "<MiB/s> <peak MiB>" from the "<wall ms> <peak KiB>" of wall_ms_and_peak.
rate() { awk -v mib="$mib" '{ printf "%.1f %.1f\n", mib / ($1 / 1000), $2 / 1024 }'; }
# The file a side wrote must be whole; the first of each direction is compared byte for byte.
check() { # file
    size=$(stat -c %s "$1")
    [ "$size" = "$bytes" ] || { echo "$1 has $size bytes, not $bytes" >&2; exit 1; }
    if [ ! -e "$work/.compared-$(basename "$1")" ]; then
        cmp -s "$1" "$source" || { echo "$1 differs from the file sent" >&2; exit 1; }
        touch "$work/.compared-$(basename "$1")"
    fi
}
# A run starts with no file where it writes, and leaves none.
transfer() { # <file it writes> <command...>
    written=$1
    shift
    rm -f "$written"
    figures=$(wall_ms_and_peak "$@" | rate)
    check "$written"
    rm -f "$written"
    echo "$figures"
}

echo
alternate "GET of $mib MiB" "MiB/s, peak MiB" \
    ours "transfer '$down' '$ours_bin' get '$base/source.bin' '$down'" \
    curl "transfer '$down' curl -sSf -o '$down' '$base/source.bin'"
get_ratio=$ratio get_peak=${ours_medians#* }
echo
alternate "PUT of $mib MiB" "MiB/s, peak MiB" \
    ours "transfer '$up' '$ours_bin' put '$source' '$base/up.bin'" \
    curl "transfer '$up' curl -sSf -T '$source' '$base/up.bin'"
put_ratio=$ratio put_peak=${ours_medians#* }

# The same on a sixteenth of the file, once: the peak must not follow the size.
small_get=$(wall_ms_and_peak "$ours_bin" get "$base/small.bin" "$down" | awk '{ printf "%.1f", $2 / 1024 }')
rm -f "$down"
small_put=$(wall_ms_and_peak "$ours_bin" put "$small" "$base/up.bin" | awk '{ printf "%.1f", $2 / 1024 }')
rm -f "$up"

echo
echo "GET of $mib MiB: ours / curl throughput $get_ratio (aim: at least 0.8); our peak $get_peak MiB, $small_get MiB on $((mib / 16)) MiB (aim: flat, a few tens of MiB)"
echo "PUT of $mib MiB: ours / curl throughput $put_ratio (aim: at least 0.8); our peak $put_peak MiB, $small_put MiB on $((mib / 16)) MiB (aim: flat, a few tens of MiB)"
