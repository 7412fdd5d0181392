#!/bin/sh
# The Google Docs client's transfers (bench/gdocs_client put and get) beside curl, both to the
# same fake service (tests/support/fake_gdocs.py) on loopback, in the same run:
#  1. a file of <upload MiB> (default 500) uploaded as a new document: ours a sign-in, the
#     session and the file in chunks; curl one PUT of the whole file (--upload-file) to a session
#     opened beforehand with a token taken beforehand;
#  2. an export of <export MiB> (default 1024), made by the fake as it sends it, fetched into a
#     file: ours a sign-in and the GET into a work file moved into place; curl -o.
# Each side's wall time and peak memory. The fake checks every upload's length and order, and
# each upload's MD5 and each export's size are compared outside the time.
#   bench/gdocs_transfer_vs_curl.sh [build-dir] [upload MiB] [export MiB]
#       (default: $BUILD or build/default, 500, 1024; build gdocs_client first)
set -eu
. "$(dirname "$0")/side_by_side.sh"
build=$(build_folder "${1:-}") || exit 1
up_mib=${2:-500}
export_mib=${3:-1024}
ours_bin=$build/bench/gdocs_client
[ -x "$ours_bin" ] || { echo "no $ours_bin: build the target gdocs_client first" >&2; exit 1; }
need_tools curl md5sum /usr/bin/python3 /usr/bin/time
echo "measuring $build"

source=$work/source.bin
head -c "${up_mib}M" /dev/urandom >"$source"
source_md5=$(md5sum "$source" | cut -d' ' -f1)
mkdir -p "$work/got"

export GDOCS_LOGIN=bench@example.com
export GDOCS_PASSWORD=bench-password
start_fake "^port " "$(dirname "$0")/../tests/support/fake_gdocs.py" --log /dev/null --login "$GDOCS_LOGIN" \
    --password "$GDOCS_PASSWORD"
base="http://127.0.0.1:$(sed -n 's/^port //p' "$work/fake.out")"
export_bytes=$((export_mib * 1024 * 1024))
doc=$(fake_command "{\"cmd\": \"add\", \"kind\": \"document\", \"title\": \"big\", \"export_size\": $export_bytes}" |
    sed 's/.*"id": "\([^"]*\)".*/\1/')
export_url="$base/content/$(printf '%s' "$doc" | sed 's/:/%3A/g')?exportFormat=doc&format=doc"

token=$(curl -sSf -d "accountType=HOSTED_OR_GOOGLE&Email=$GDOCS_LOGIN&Passwd=$GDOCS_PASSWORD&service=writely&source=bench" \
    "$base/accounts/ClientLogin" | sed -n 's/^Auth=//p')
echo "header = \"Authorization: GoogleLogin auth=$token\"" >"$work/curl.conf"
echo "header = \"GData-Version: 3.0\"" >>"$work/curl.conf"
size=$(wc -c <"$source")
entry='<entry xmlns="http://www.w3.org/2005/Atom"><title>curl</title><category scheme="http://schemas.google.com/g/2005#kind" term="http://schemas.google.com/docs/2007#document"/></entry>'

# "<ms> <peak MiB>" from the "<wall ms> <peak KiB>" of wall_ms_and_peak.
in_mib() { awk '{ printf "%.1f %.1f\n", $1, $2 / 1024 }'; }
# The entry the fake made last holds the source's bytes.
uploaded_same() { # <who>
    last=$(fake_command '{"cmd": "entries"}' | python3 -c 'import json, sys; e = json.load(sys.stdin)["entries"][-1]; print(e["size"], e["md5"])')
    [ "$last" = "$size $source_md5" ] || { echo "$1: the upload arrived as $last" >&2; exit 1; }
}
put_ours() {
    figures=$(wall_ms_and_peak "$ours_bin" put "$base" "$base/feeds" "$source" | in_mib)
    uploaded_same ours
    echo "$figures"
}
put_curl() {
    # The session is opened outside the time: ours opens its own inside.
    session=$(client curl -sSf -K "$work/curl.conf" -D - -o /dev/null -H "Content-Type: application/atom+xml" \
        -H "Slug: source.bin" -H "X-Upload-Content-Type: application/octet-stream" \
        -H "X-Upload-Content-Length: $size" --data-binary "$entry" \
        "$base/feeds/upload/create-session/default/private/full" | sed -n 's/^Location: *//Ip' | tr -d '\r')
    figures=$(wall_ms_and_peak curl -sSf -K "$work/curl.conf" -o /dev/null -H "Content-Type: application/octet-stream" \
        -H "Content-Range: bytes 0-$((size - 1))/$size" --upload-file "$source" "$session" | in_mib)
    uploaded_same curl
    echo "$figures"
}
got_whole() { # <file> <who>
    [ "$(wc -c <"$1")" = "$export_bytes" ] || { echo "$2: the export arrived as $(wc -c <"$1") bytes" >&2; exit 1; }
    rm -f "$1"
}
get_ours() {
    figures=$(wall_ms_and_peak "$ours_bin" get "$base" "$base/feeds" "$export_url" "$work/got/ours.doc" | in_mib)
    got_whole "$work/got/ours.doc" ours
    echo "$figures"
}
get_curl() {
    figures=$(wall_ms_and_peak curl -sSf -K "$work/curl.conf" -o "$work/got/curl.doc" "$export_url" | in_mib)
    got_whole "$work/got/curl.doc" curl
    echo "$figures"
}

echo
alternate "upload of $up_mib MiB" "ms, peak MiB" ours put_ours "curl --upload-file" put_curl
put_ratio=$ratio put_peak=${ours_medians#* }
echo
alternate "export of $export_mib MiB" "ms, peak MiB" ours get_ours "curl -o" get_curl
get_ratio=$ratio get_peak=${ours_medians#* }
exec 3>&-

echo
echo "upload of $up_mib MiB: ours / curl time $put_ratio (ours also signs in and opens the session); our peak $put_peak MiB"
echo "export of $export_mib MiB: ours / curl time $get_ratio (ours also signs in); our peak $get_peak MiB"
