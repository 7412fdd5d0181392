#!/bin/sh
# The FTP browser's model over the FTP backend (bench/ftp_browser) beside curl, both to the same
# pyftpdlib on loopback, passive, in the same run:
#  1. a folder of <entries> files (default 20,000) listed into the model's sorted rows, beside
#     curl printing its LIST;
#  2. one file of <MiB> (default 1 GiB) fetched (beside curl -o) and sent (beside curl -T).
# Each side's wall time and peak memory. Every listing is counted and every copy compared with
# the source, outside the time.
#   bench/ftp_browser_vs_curl.sh [build-dir] [entries] [MiB]
#       (default: $BUILD or build/default, 20000, 1024; build ftp_browser first)
set -eu
. "$(dirname "$0")/side_by_side.sh"
build=$(build_folder "${1:-}") || exit 1
entries=${2:-20000}
mib=${3:-1024}
ours_bin=$build/bench/ftp_browser
[ -x "$ours_bin" ] || { echo "no $ours_bin: build the target ftp_browser first" >&2; exit 1; }
need_tools curl cmp /usr/bin/python3 /usr/bin/time
echo "measuring $build"

root=$work/root
mkdir -p "$work/got"
empty_files "$root/many" "$entries"
source=$work/source.bin
head -c "${mib}M" /dev/urandom >"$source"
cp "$source" "$root/big.bin"

export FTP_PASSWORD=secret
start_pyftpdlib "$root" bench "$FTP_PASSWORD"
ours="ftp://127.0.0.1:$port"
base="ftp://bench:secret@127.0.0.1:$port"

# "<ms> <peak MiB>" from the "<wall ms> <peak KiB>" of wall_ms_and_peak.
in_mib() { awk '{ printf "%.1f %.1f\n", $1, $2 / 1024 }'; }
list_ours() { wall_ms_and_peak "$ours_bin" list "$ours/many/" "$entries" | in_mib; }
list_curl() {
    figures=$(wall_ms_and_peak sh -c "curl -sSf --ftp-pasv '$base/many/' >'$work/curl.list'" | in_mib)
    [ "$(wc -l <"$work/curl.list")" = "$entries" ] || { echo "curl listed $(wc -l <"$work/curl.list") lines" >&2; exit 1; }
    echo "$figures"
}
same() { # <file> <who>
    cmp -s "$1" "$source" || { echo "$2: $1 differs from the source" >&2; exit 1; }
    rm -f "$1"
}
get_ours() {
    figures=$(wall_ms_and_peak "$ours_bin" get "$ours/big.bin" "$work/got/ours.bin" | in_mib)
    same "$work/got/ours.bin" ours
    echo "$figures"
}
get_curl() {
    figures=$(wall_ms_and_peak curl -sSf --ftp-pasv -o "$work/got/curl.bin" "$base/big.bin" | in_mib)
    same "$work/got/curl.bin" curl
    echo "$figures"
}
put_ours() {
    figures=$(wall_ms_and_peak "$ours_bin" put "$source" "$ours/ours.bin" | in_mib)
    same "$root/ours.bin" ours
    echo "$figures"
}
put_curl() {
    figures=$(wall_ms_and_peak curl -sSf --ftp-pasv -T "$source" "$base/curl.bin" | in_mib)
    same "$root/curl.bin" curl
    echo "$figures"
}

echo
alternate "listing of $entries entries into sorted rows" "ms, peak MiB" ours list_ours curl list_curl
list_ratio=$ratio list_peak=${ours_medians#* }
echo
alternate "RETR of $mib MiB" "ms, peak MiB" ours get_ours curl get_curl
get_ratio=$ratio get_peak=${ours_medians#* }
echo
alternate "STOR of $mib MiB" "ms, peak MiB" ours put_ours curl put_curl
put_ratio=$ratio put_peak=${ours_medians#* }

echo
echo "listing of $entries entries: ours / curl time $list_ratio (ours parses and sorts, curl only prints); our peak $list_peak MiB"
echo "RETR of $mib MiB: ours / curl time $get_ratio; our peak $get_peak MiB"
echo "STOR of $mib MiB: ours / curl time $put_ratio; our peak $put_peak MiB"
