#!/bin/sh
# The 4shared browser's thumbnails (bench/fourshared_thumbnails) beside curl, both against the
# fake service (tests/support/fake_4shared.py) on loopback, which waits <latency> ms (default 20)
# before every answer, as a distant service would:
#  - ours: <count> picture files (default 1,000) asked of ThumbnailCaches::forSharedCachedImageForFile
#    as the rows would ask, timed from the first ask until every picture is cached (each load is
#    "getPreviewLink", then the picture's GET, one load after another on the serial queue);
#  - curl: the same "getPreviewLink" calls and picture GETs one after another, in two processes
#    of one request after another each (the calls, then the pictures their answers name), so
#    that it pays for no process per request; timed from the first call to the last picture.
# Every picture curl fetched is compared with the preview outside its time; ours checks its own.
#   bench/fourshared_thumbnails_vs_curl.sh [build-dir] [count] [latency ms]
#       (default: $BUILD or build/default, 1000, 20; build fourshared_thumbnails first)
set -eu
. "$(dirname "$0")/side_by_side.sh"
build=$(build_folder "${1:-}") || exit 1
count=${2:-1000}
latency=${3:-20}
ours_bin=$build/bench/fourshared_thumbnails
[ -x "$ours_bin" ] || { echo "no $ours_bin: build the target fourshared_thumbnails first" >&2; exit 1; }
need_tools curl convert cmp /usr/bin/python3
echo "measuring $build"

export FORSHARED_LOGIN=bench@example.com
export FORSHARED_PASSWORD=bench-password
export TESSADRIVE_HOME=$work/home
export TESSADRIVE_KEYCHAIN=file
mkdir -p "$TESSADRIVE_HOME" "$work/soap" "$work/curl"
namespace=http://api.soap.shared.pmstation.com/
preview=$work/preview.jpg
convert -size 320x240 gradient:orange-navy -quality 85 "$preview"

start_fake "^port " "$(dirname "$0")/../tests/support/fake_4shared.py" --log "$work/requests.log" \
    --latency-ms "$latency" --login "$FORSHARED_LOGIN" --password "$FORSHARED_PASSWORD" --namespace "$namespace"
api="http://127.0.0.1:$(sed -n 's/^port //p' "$work/fake.out")"
root=$(fake_command '{"cmd": "root"}' | sed 's/[^0-9]//g')

# Many commands at once, their answers awaited together (fake_command waits for each).
#   fake_commands <file of commands, one a line>
fake_commands() {
    lines=$(wc -l <"$work/fake.out")
    want=$((lines + $(wc -l <"$1")))
    cat "$1" >&3
    while [ "$(wc -l <"$work/fake.out")" -lt "$want" ]; do sleep 0.05; done
    tail -n "$(wc -l <"$1")" "$work/fake.out"
}
seq "$count" | awk -v root="$root" '{ printf "{\"cmd\": \"file\", \"parent\": %d, \"name\": \"photo %05d.jpg\", \"size\": 245760}\n", root, $1 }' \
    >"$work/files.cmd"
ids=$(fake_commands "$work/files.cmd" | sed 's/[^0-9]//g')
first_id=${ids%%[!0-9]*}
# shellcheck disable=SC2086
id_list=$(echo $ids)
for id in $ids; do
    printf '{"cmd": "content", "id": %s, "path": "%s", "preview": "%s"}\n' "$id" "$preview" "$preview"
done >"$work/content.cmd"
fake_commands "$work/content.cmd" >/dev/null
echo "$count picture files in the fake's top folder, $latency ms before every answer"

# curl's requests, written outside its time: the calls' bodies as our client writes them, and
# its configuration of one call after another.
# shellcheck disable=SC2086
"$ours_bin" envelopes "$api" "$namespace" "$work/soap" $ids
# A "next" between requests, none after the last (it would begin one without an address).
for id in $ids; do
    [ "$id" = "$first_id" ] || echo next
    printf 'url = "%s/jax2/DesktopApp"\nheader = "Content-Type: text/xml; charset=utf-8"\nheader = "SOAPAction;"\n' "$api"
    printf 'data-binary = "@%s/soap/%s.xml"\noutput = "%s/curl/%s.reply"\n' "$work" "$id" "$work" "$id"
done >"$work/calls.curl"
cat >"$work/curl_pairs.sh" <<SH
set -e
curl -sSf -K "$work/calls.curl"
# The picture each answer names, one GET after another.
for id in $id_list; do
    [ "\$id" = "$first_id" ] || echo next
    echo "url = \"\$(sed -n 's|.*<return>\\(http[^<]*\\)</return>.*|\\1|p' "$work/curl/\$id.reply")\""
    echo "output = \"$work/curl/\$id.jpg\""
done >"$work/pictures.curl"
curl -sSf -K "$work/pictures.curl"
SH

ours() {
    pinned "$ours_bin" cache "$api" "$namespace" 2>"$work/ours.err" || { cat "$work/ours.err" >&2; exit 1; }
}
with_curl() {
    rm -f "$work"/curl/*
    wall_ms sh "$work/curl_pairs.sh"
    got=0
    for id in $ids; do
        cmp -s "$work/curl/$id.jpg" "$preview" || { echo "curl: the picture of $id differs" >&2; exit 1; }
        got=$((got + 1))
    done
    [ "$got" -eq "$count" ] || { echo "curl fetched $got of $count pictures" >&2; exit 1; }
}

echo
alternate "$count thumbnails, $latency ms a request" "ms; ours: main thread's longest stretch ms" ours ours curl with_curl
exec 3>&-
echo
echo "$count 4shared thumbnails: ours / curl time $ratio (each side $((2 * count)) requests of $latency ms at least: $((2 * count * latency)) ms); the main thread's longest stretch ${ours_medians#* } ms"
