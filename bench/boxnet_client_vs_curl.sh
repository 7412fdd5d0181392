#!/bin/sh
# The Box.net client (bench/boxnet_client) beside curl, both to the same fake service
# (tests/support/fake_boxnet.py) on loopback, in the same run:
#  1. a folder of <entries> files (default 10,000) listed and sorted by name, beside curl fetching
#     the same listing and xmllint checking it (--noout);
#  2. one file of <MiB> (default 1 GiB) fetched (beside curl -o) and sent as the service's form
#     (beside curl -F).
# Each side's wall time and peak memory. Every copy is compared with the source, outside the time.
#   bench/boxnet_client_vs_curl.sh [build-dir] [entries] [MiB]
#       (default: $BUILD or build/default, 10000, 1024; build boxnet_client first)
set -eu
. "$(dirname "$0")/side_by_side.sh"
build=$(build_folder "${1:-}") || exit 1
entries=${2:-10000}
mib=${3:-1024}
ours_bin=$build/bench/boxnet_client
[ -x "$ours_bin" ] || { echo "no $ours_bin: build the target boxnet_client first" >&2; exit 1; }
need_tools curl cmp xmllint /usr/bin/python3 /usr/bin/time
echo "measuring $build"

source=$work/source.bin
head -c "${mib}M" /dev/urandom >"$source"
mkdir -p "$work/root" "$work/got"

export BOXNET_API_KEY=benchkey0123456789abcdefghijklmn
export BOXNET_TOKEN=benchtoken
start_fake "upload port" "$(dirname "$0")/../tests/support/fake_boxnet.py" --root "$work/root" \
    --log "$work/requests.log" --api-key "$BOXNET_API_KEY" --login bench --password bench --token "$BOXNET_TOKEN"
rest="http://127.0.0.1:$(sed -n 's/^rest port //p' "$work/fake.out")"
upload="http://127.0.0.1:$(sed -n 's/^upload port //p' "$work/fake.out")"
folder=$(fake_command '{"cmd": "folder", "parent": 0, "name": "many"}' | sed 's/[^0-9]//g')
fake_command "{\"cmd\": \"files\", \"parent\": $folder, \"count\": $entries}" >/dev/null
big=$(fake_command "{\"cmd\": \"file\", \"parent\": 0, \"name\": \"big.bin\", \"source\": \"$source\"}" | sed 's/[^0-9]//g')

# "<ms> <peak MiB>" from the "<wall ms> <peak KiB>" of wall_ms_and_peak.
in_mib() { awk '{ printf "%.1f %.1f\n", $1, $2 / 1024 }'; }
tree="$rest/api/1.0/rest?action=get_account_tree&api_key=$BOXNET_API_KEY&auth_token=$BOXNET_TOKEN&folder_id=$folder"
tree="$tree&params[]=nozip&params[]=onelevel&params[]=has_collaborators&params[]=checksum"
list_ours() { wall_ms_and_peak "$ours_bin" list "$rest" "$folder" "$entries" | in_mib; }
list_curl() {
    wall_ms_and_peak sh -c "curl -sSfg -o '$work/tree.xml' '$tree' && xmllint --noout '$work/tree.xml'" | in_mib
    [ "$(grep -o '<file ' "$work/tree.xml" | wc -l)" = "$entries" ] || { echo "curl listed another count" >&2; exit 1; }
}
same() { # <file> <who>
    cmp -s "$1" "$source" || { echo "$2: $1 differs from the source" >&2; exit 1; }
    rm -f "$1"
}
get_ours() {
    figures=$(wall_ms_and_peak "$ours_bin" get "$rest" "$big" "$work/got/ours.bin" | in_mib)
    same "$work/got/ours.bin" ours
    echo "$figures"
}
get_curl() {
    figures=$(wall_ms_and_peak curl -sSf -o "$work/got/curl.bin" "$rest/api/1.0/download/$BOXNET_TOKEN/$big" | in_mib)
    same "$work/got/curl.bin" curl
    echo "$figures"
}
# The file the fake stored last, compared with the source and removed.
stored_same() {
    same "$(ls -t "$work"/root/file* | head -n 1)" "$1"
}
put_ours() {
    name=$work/ours-$(next_run put-ours).bin
    ln -s "$source" "$name"
    figures=$(wall_ms_and_peak "$ours_bin" put "$upload" 0 "$name" | in_mib)
    stored_same ours
    echo "$figures"
}
put_curl() {
    figures=$(wall_ms_and_peak curl -sSf -o /dev/null \
        -F "file_name=@$source;filename=curl-$(next_run put-curl).bin" "$upload/api/1.0/upload/$BOXNET_TOKEN/0" | in_mib)
    stored_same curl
    echo "$figures"
}

echo
alternate "listing of $entries entries into a sorted list" "ms, peak MiB" ours list_ours "curl+xmllint" list_curl
list_ratio=$ratio list_peak=${ours_medians#* }
echo
alternate "download of $mib MiB" "ms, peak MiB" ours get_ours "curl -o" get_curl
get_ratio=$ratio get_peak=${ours_medians#* }
echo
alternate "upload of $mib MiB" "ms, peak MiB" ours put_ours "curl -F" put_curl
put_ratio=$ratio put_peak=${ours_medians#* }
exec 3>&-

echo
echo "listing of $entries entries: ours / (curl + xmllint) time $list_ratio (ours also sorts); our peak $list_peak MiB"
echo "download of $mib MiB: ours / curl time $get_ratio; our peak $get_peak MiB"
echo "upload of $mib MiB: ours / curl time $put_ratio; our peak $put_peak MiB"
