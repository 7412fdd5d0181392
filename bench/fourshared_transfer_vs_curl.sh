#!/bin/sh
# The 4shared client's transfers (bench/fourshared_transfer) beside curl, both against the fake
# service (tests/support/fake_4shared.py) on loopback, in the same run:
#  1. one file of <MiB> (default 1 GiB) sent: ours runs the six preparing steps and the form post,
#     streamed from disk; curl -F posts the same part (the service's fields in curl's own header
#     lines) to a form address prepared the same way outside its time;
#  2. the same file fetched: ours asks "getDirectLink" and streams the body into a file; curl -o
#     fetches the direct address.
# Each side's wall time and peak memory. Every copy is compared with the source, outside the time.
#   bench/fourshared_transfer_vs_curl.sh [build-dir] [MiB]
#       (default: $BUILD or build/default, 1024; build fourshared_transfer first)
set -eu
. "$(dirname "$0")/side_by_side.sh"
build=$(build_folder "${1:-}") || exit 1
mib=${2:-1024}
ours_bin=$build/bench/fourshared_transfer
[ -x "$ours_bin" ] || { echo "no $ours_bin: build the target fourshared_transfer first" >&2; exit 1; }
need_tools curl cmp /usr/bin/python3 /usr/bin/time
echo "measuring $build"

source=$work/source.bin
head -c "${mib}M" /dev/urandom >"$source"
mkdir -p "$work/got"

export FORSHARED_LOGIN=bench@example.com
export FORSHARED_PASSWORD=bench-password
namespace=http://api.soap.shared.pmstation.com/
# The fake takes curl's own order and case of the part's header lines.
start_fake "^port " "$(dirname "$0")/../tests/support/fake_4shared.py" --log "$work/requests.log" --loose-part-header \
    --login "$FORSHARED_LOGIN" --password "$FORSHARED_PASSWORD" --namespace "$namespace"
api="http://127.0.0.1:$(sed -n 's/^port //p' "$work/fake.out")"
root=$(fake_command '{"cmd": "root"}' | sed 's/[^0-9]//g')
link=http://127.0.0.1/file/big.bin
big=$(fake_command "{\"cmd\": \"file\", \"parent\": $root, \"name\": \"big.bin\", \"link\": \"$link\"}" |
    sed 's/[^0-9]//g')
fake_command "{\"cmd\": \"content\", \"id\": $big, \"path\": \"$source\"}" >/dev/null

# "<ms> <peak MiB>" from the "<wall ms> <peak KiB>" of wall_ms_and_peak.
in_mib() { awk '{ printf "%.1f %.1f\n", $1, $2 / 1024 }'; }
same() { # <file> <who>
    cmp -s "$1" "$source" || { echo "$2: $1 differs from the source" >&2; exit 1; }
    rm -f "$1"
}
# The file the fake stored last, compared with the source and removed.
stored_same() {
    same "$(ls -t "$work"/uploads/* | head -n 1)" "$1"
}
put_ours() {
    name=$work/ours-$(next_run put-ours).bin
    ln -s "$source" "$name"
    figures=$(wall_ms_and_peak "$ours_bin" put "$api" "$namespace" "$name" | in_mib)
    stored_same ours
    echo "$figures"
}
put_curl() {
    name=curl-$(next_run put-curl).bin
    set -- $(client "$ours_bin" prepare "$api" "$namespace" "$name" "$(stat -c %s "$source")")
    # curl writes its own "Content-Type: " line before these and leaves out its disposition.
    printf 'Content-Disposition:form-data;resumableFileId="%s"; resumableFirstByte="0";name="file_name";filename="%s"\n' \
        "$1" "$name" >"$work/part-headers"
    figures=$(wall_ms_and_peak curl -sSf -o /dev/null \
        -F "file_name=@$source;type=application/octet-stream;headers=@$work/part-headers" "$2" | in_mib)
    stored_same curl
    echo "$figures"
}
get_ours() {
    figures=$(wall_ms_and_peak "$ours_bin" get "$api" "$namespace" "$link" "$work/got/ours.bin" | in_mib)
    same "$work/got/ours.bin" ours
    echo "$figures"
}
get_curl() {
    figures=$(wall_ms_and_peak curl -sSf -o "$work/got/curl.bin" \
        "http://127.0.0.1:$(sed -n 's/^files port //p' "$work/fake.out")/d/$big/big.bin" | in_mib)
    same "$work/got/curl.bin" curl
    echo "$figures"
}

echo
alternate "upload of $mib MiB" "ms, peak MiB" ours put_ours "curl -F" put_curl
put_ratio=$ratio put_peak=${ours_medians#* }
echo
alternate "download of $mib MiB" "ms, peak MiB" ours get_ours "curl -o" get_curl
get_ratio=$ratio get_peak=${ours_medians#* }
exec 3>&-

echo
echo "upload of $mib MiB: ours / curl time $put_ratio (ours also runs the six steps); our peak $put_peak MiB"
echo "download of $mib MiB: ours / curl time $get_ratio (ours also asks for the link); our peak $get_peak MiB"
