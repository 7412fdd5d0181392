#!/bin/sh
# A 4shared getItems reply of <entries> files (default 10,000), as the fake service
# (tests/support/fake_4shared.py) writes it, read by the 4shared SOAP readers into entries sorted
# by name (bench/fourshared_soap), beside xmllint reading the same bytes (--noout) and sort -f
# sorting the same names. Each side's wall time and peak memory.
#   bench/fourshared_soap_vs_xmllint.sh [build-dir] [entries]
#       (default: $BUILD or build/default, 10000; build fourshared_soap first)
set -eu
. "$(dirname "$0")/side_by_side.sh"
build=$(build_folder "${1:-}") || exit 1
entries=${2:-10000}
ours_bin=$build/bench/fourshared_soap
[ -x "$ours_bin" ] || { echo "no $ours_bin: build the target fourshared_soap first" >&2; exit 1; }
need_tools xmllint sort /usr/bin/python3 /usr/bin/time
echo "measuring $build"

reply=$work/reply.xml
names=$work/names.txt
/usr/bin/python3 "$(dirname "$0")/../tests/support/fake_4shared.py" items "$entries" "$reply" "$names"
echo "reply of $entries entries: $(wc -c <"$reply") bytes"

# "<ms> <peak MiB>" from the "<wall ms> <peak KiB>" of wall_ms_and_peak.
in_mib() { awk '{ printf "%.1f %.1f\n", $1, $2 / 1024 }'; }
ours() { wall_ms_and_peak "$ours_bin" "$reply" "$entries" | in_mib; }
anchor() { wall_ms_and_peak sh -c "xmllint --noout '$reply' && LC_ALL=C.UTF-8 sort -f '$names' >/dev/null" | in_mib; }

echo
alternate "getItems reply of $entries entries into a sorted list" "ms, peak MiB" ours ours "xmllint+sort -f" anchor
echo
echo "reply of $entries entries: ours / (xmllint --noout + sort -f) time $ratio; our peak ${ours_medians#* } MiB"
