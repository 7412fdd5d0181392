#!/bin/sh
# The FTP session beside curl against pyftpdlib on loopback, passive, in the same run: the
# LIST of a folder of <entries> files (default 100,000) read through our listing parser, and
# the STOR of one file of <MiB> (default 1 GiB); each side's wall time and peak memory. Every
# listing is checked by its count of names, every upload by the size the server kept and the
# first of each side byte for byte, outside the time.
# The session sends a file it holds whole (the connector gives it the bytes); ours maps the file,
# so its peak counts the pages of the file it has sent.
#   bench/ftp_vs_curl.sh [build-dir] [entries] [MiB]
#       (default: $BUILD or build/default, 100000, 1024; build ftp_session first)
set -eu
. "$(dirname "$0")/side_by_side.sh"
build=$(build_folder "${1:-}") || exit 1
entries=${2:-100000}
mib=${3:-1024}
ours_bin=$build/bench/ftp_session
[ -x "$ours_bin" ] || { echo "no $ours_bin: build the target ftp_session first" >&2; exit 1; }
# The system interpreter, which has the packaged pyftpdlib (as in the tests).
python=/usr/bin/python3
need_tools curl cmp $python /usr/bin/time
echo "measuring $build"

root=$work/root
empty_files "$root/many" "$entries"
source=$work/source.bin
head -c "${mib}M" /dev/urandom >"$source"
bytes=$(stat -c %s "$source")

start_pyftpdlib "$root" bench secret
base="ftp://bench:secret@127.0.0.1:$port"

# "<ms> <peak MiB>" from the "<wall ms> <peak KiB>" of wall_ms_and_peak.
in_mib() { awk '{ printf "%.1f %.1f\n", $1, $2 / 1024 }'; }
# A listing must name every file: ours prints its count, curl's lines are counted.
list_ours() {
    figures=$(wall_ms_and_peak sh -c "'$ours_bin' list $port bench secret /many >'$work/ours.count'" | in_mib)
    [ "$(cat "$work/ours.count")" = "$entries" ] || { echo "ours listed $(cat "$work/ours.count") names, not $entries" >&2; exit 1; }
    echo "$figures"
}
list_curl() {
    figures=$(wall_ms_and_peak sh -c "curl -sSf --ftp-pasv '$base/many/' >'$work/curl.list'" | in_mib)
    [ "$(wc -l <"$work/curl.list")" = "$entries" ] || { echo "curl listed $(wc -l <"$work/curl.list") lines, not $entries" >&2; exit 1; }
    echo "$figures"
}
# The file the server kept must be whole; the first of each side is compared byte for byte.
check() { # remote name
    kept=$root/$1
    size=$(stat -c %s "$kept")
    [ "$size" = "$bytes" ] || { echo "$kept has $size bytes, not $bytes" >&2; exit 1; }
    if [ ! -e "$work/.compared-$1" ]; then
        cmp -s "$kept" "$source" || { echo "$kept differs from the file sent" >&2; exit 1; }
        touch "$work/.compared-$1"
    fi
    rm -f "$kept"
}
stor_ours() {
    figures=$(wall_ms_and_peak "$ours_bin" stor "$port" bench secret "$source" ours.bin | in_mib)
    check ours.bin
    echo "$figures"
}
stor_curl() {
    figures=$(wall_ms_and_peak curl -sSf --ftp-pasv -T "$source" "$base/curl.bin" | in_mib)
    check curl.bin
    echo "$figures"
}

echo
alternate "LIST of $entries entries" "ms, peak MiB" ours list_ours curl list_curl
list_ratio=$ratio list_peak=${ours_medians#* }
echo
alternate "STOR of $mib MiB" "ms, peak MiB" ours stor_ours curl stor_curl
stor_ratio=$ratio stor_peak=${ours_medians#* }

echo
echo "LIST of $entries entries: ours / curl time $list_ratio (ours parses every line, curl only prints them); our peak $list_peak MiB"
echo "STOR of $mib MiB: ours / curl time $stor_ratio (aim: at most 1.25); our peak $stor_peak MiB (the mapped file's pages count)"
