#!/bin/sh
# The Dropbox client (bench/dropbox_client) beside curl, both against the tests' fake service
# (tests/support/fake_dropbox.py) on loopback, in the same run:
#  1. a folder of <entries> files (default 10,000): our client's metadata call parsed and its
#     entries sorted by path, beside curl fetching the same reply and python3 -m json.tool
#     parsing it (curl's address is signed by our client beforehand, outside the time);
#  2. one file of <MiB> (default 1 GiB) fetched (beside curl -o) and sent (beside curl -F).
# Each side's wall time and peak memory. Every copy is compared with the source, outside the
# time. The service is python3, so at these sizes it may well set the pace for both sides.
#   bench/dropbox_client_vs_curl.sh [build-dir] [entries] [MiB]
#       (default: $BUILD or build/default, 10000, 1024; build dropbox_client first)
set -eu
. "$(dirname "$0")/side_by_side.sh"
build=$(build_folder "${1:-}") || exit 1
entries=${2:-10000}
mib=${3:-1024}
ours_bin=$build/bench/dropbox_client
[ -x "$ours_bin" ] || { echo "no $ours_bin: build the target dropbox_client first" >&2; exit 1; }
need_tools curl cmp /usr/bin/python3 /usr/bin/time
echo "measuring $build"

root=$work/root
mkdir -p "$work/got" "$root/up"
empty_files "$root/many" "$entries"
source=$work/big.bin
head -c "${mib}M" /dev/urandom >"$source"
cp "$source" "$root/big.bin"

export DROPBOX_KEY=bench-key DROPBOX_SECRET=bench-secret DROPBOX_EMAIL=bench@example.com DROPBOX_PASSWORD=secret
start_pinned /usr/bin/python3 "$(dirname "$0")/../tests/support/fake_dropbox.py" --root "$root" \
    --consumer-key "$DROPBOX_KEY" --consumer-secret "$DROPBOX_SECRET" --email "$DROPBOX_EMAIL" \
    --password "$DROPBOX_PASSWORD" >"$work/fake.out" 2>"$work/fake.log"
for _ in $(seq 600); do
    grep -q "^content port" "$work/fake.out" 2>/dev/null && break
    sleep 0.1
done
grep -q "^content port" "$work/fake.out" || { cat "$work/fake.log" >&2; echo "the fake service did not start" >&2; exit 1; }
export DROPBOX_API="http://127.0.0.1:$(sed -n 's/^port //p' "$work/fake.out")"
export DROPBOX_CONTENT="http://127.0.0.1:$(sed -n 's/^content port //p' "$work/fake.out")"

# "<ms> <peak MiB>" from the "<wall ms> <peak KiB>" of wall_ms_and_peak.
in_mib() { awk '{ printf "%.1f %.1f\n", $1, $2 / 1024 }'; }
signed() { "$ours_bin" sign "$@"; } # a fresh nonce for every load
list_ours() { wall_ms_and_peak "$ours_bin" list /many "$entries" | in_mib; }
list_curl() {
    url=$(signed GET api /metadata/dropbox/many)
    figures=$(wall_ms_and_peak sh -c "curl -sSf '$url' | /usr/bin/python3 -m json.tool >'$work/curl.json'" | in_mib)
    [ "$(grep -c '"path": "/many/' "$work/curl.json")" = "$entries" ] || { echo "curl listed another count" >&2; exit 1; }
    echo "$figures"
}
same() { # <file> <who>
    cmp -s "$1" "$source" || { echo "$2: $1 differs from the source" >&2; exit 1; }
    rm -f "$1"
}
get_ours() {
    figures=$(wall_ms_and_peak "$ours_bin" get /big.bin "$work/got/ours.bin" | in_mib)
    same "$work/got/ours.bin" ours
    echo "$figures"
}
get_curl() {
    url=$(signed GET content /files/dropbox/big.bin)
    figures=$(wall_ms_and_peak curl -sSf -o "$work/got/curl.bin" "$url" | in_mib)
    same "$work/got/curl.bin" curl
    echo "$figures"
}
put_ours() {
    figures=$(wall_ms_and_peak "$ours_bin" put "$source" /up | in_mib)
    same "$root/up/big.bin" ours
    echo "$figures"
}
put_curl() {
    url=$(signed POST content /files/dropbox/up)
    figures=$(wall_ms_and_peak curl -sSf -o /dev/null -F "file=@$source" "$url" | in_mib)
    same "$root/up/big.bin" curl
    echo "$figures"
}

echo
alternate "metadata of $entries entries, parsed and sorted" "ms, peak MiB" ours list_ours curl list_curl
list_ratio=$ratio list_peak=${ours_medians#* }
echo
alternate "download of $mib MiB" "ms, peak MiB" ours get_ours curl get_curl
get_ratio=$ratio get_peak=${ours_medians#* }
echo
alternate "upload of $mib MiB" "ms, peak MiB" ours put_ours curl put_curl
put_ratio=$ratio put_peak=${ours_medians#* }

echo
echo "metadata of $entries entries: ours / curl + json.tool time $list_ratio (ours signs in first); our peak $list_peak MiB"
echo "download of $mib MiB: ours / curl time $get_ratio; our peak $get_peak MiB"
echo "upload of $mib MiB: ours / curl time $put_ratio; our peak $put_peak MiB"
