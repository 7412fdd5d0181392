#!/bin/bash
# Exec to first frame, memory and activation of the real program over homes of 1,000, 10,000 and
# 100,000 documents (and an empty one), beside a plain Qt program that reads the same store into
# a vector and shows it in a QTableView; both run under Xvfb with openbox, pinned to two cores.
# Each case runs once to warm the page cache, then three times: every run is printed, and the
# table gives the medians.
#   bench/launch_bench.sh [--cache <folder>] [documents...]
# --cache keeps the generated homes in <folder> for the next run (100,000 take a while to make);
# without it they go with the script's work folder. Documents default to 1000 10000 100000.
# The environment may set BUILD (default build/default), DISPLAY_NUMBER (76), CPUS (0,1) and
# RUNS (3).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build/default}
display=:${DISPLAY_NUMBER:-76}
cpus=${CPUS:-0,1}
runs=${RUNS:-3}
idle_seconds=2
activations=2

cache=
sizes=()
while [ $# -gt 0 ]; do
    case $1 in
    --cache) cache=$2; shift 2 ;;
    *) sizes+=("$1"); shift ;;
    esac
done
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 10000 100000)

for tool in Xvfb openbox xdotool taskset; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/packages.txt)" >&2; exit 1; }
done
ours=$build/tessadrive
plain=$build/bench/plain_library
plain_web=$build/bench/plain_library_web
maker=$build/bench/launch_home
for binary in "$ours" "$plain" "$plain_web" "$maker"; do
    [ -x "$binary" ] || { echo "missing $binary: build first" >&2; exit 1; }
done

work=$(mktemp -d)
[ -n "$cache" ] || cache=$work/homes
mkdir -p "$cache"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

load() { cut -d' ' -f1-3 /proc/loadavg; }
# The web engine's sandbox refuses the superuser; our program turns it off itself there.
[ "$(id -u)" != 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
echo "load average at the start: $(load)"

# A home per size, made once: the generator writes through the program's store.
home_for() {
    local home=$cache/home-$1
    if [ ! -f "$home/.complete" ]; then
        rm -rf "$home"
        local start=$(date +%s.%N)
        "$maker" "$home" "$1" >/dev/null
        touch "$home/.complete"
        printf 'made a home of %s documents in %.1f s\n' "$1" "$(echo "$(date +%s.%N) - $start" | bc)" >&2
    fi
    echo "$home"
}

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1
# Another window to hand the focus to, so that ours loses it and gets it back.
other_home=$(home_for 0)
"$plain" "$other_home" >/dev/null 2>&1 &
other_pid=$!
pids+=($other_pid)
other_window=
for _ in $(seq 100); do
    other_window=$(xdotool search --onlyvisible --pid "$other_pid" 2>/dev/null | head -1) && [ -n "$other_window" ] && break
    sleep 0.1
done
[ -n "$other_window" ] || { echo "the other window did not show" >&2; exit 1; }

# Waits until the probe has written <pattern> to <file>; gives up after 90 s or when <pid> ends.
#   wait_for_line <file> <pattern> <pid>
wait_for_line() {
    for _ in $(seq 900); do
        grep -q "$2" "$1" && return 0
        kill -0 "$3" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# CPU time of a process's main thread in clock ticks (user and system); 0 once it has ended.
main_thread_ticks() { sed 's/.*) //' "/proc/$1/task/$1/stat" 2>/dev/null | awk '{ print $12 + $13 }' || echo 0; }

# Waits until the main thread of <pid> has used at most 40 ms of CPU in each of three
# consecutive 0.3 s spells; gives up after 90 s.   wait_idle <pid>
wait_idle() {
    local last=$(main_thread_ticks "$1") quiet=0
    for _ in $(seq 300); do
        kill -0 "$1" 2>/dev/null || return 1
        sleep 0.3
        local now=$(main_thread_ticks "$1")
        if [ $((now - last)) -le 4 ]; then
            quiet=$((quiet + 1))
            [ $quiet -ge 3 ] && return 0
        else
            quiet=0
        fi
        last=$now
    done
    return 1
}

# One run of a program: prints "<first frame ms> <VmHWM kB> <VmRSS kB> <longest stretch ms>",
# memory read once the main thread has been idle for $idle_seconds s, the stretch the longest
# while the window loses the focus and comes to the front again, $activations times. <what> is
# warm (ends at the first frame), memory (no activations) or all.
#   run_once <what> <command...>
run_once() {
    local what=$1 err=$work/probe.err
    shift
    : >"$err"
    TESSADRIVE_BENCH_PROBE=1 taskset -c "$cpus" "$@" >/dev/null 2>"$err" &
    local pid=$!
    local first=- hwm=- rss=- longest=-
    if ! wait_for_line "$err" 'probe first-frame-ms' "$pid"; then
        echo "no first frame from $*:" >&2
        tail -5 "$err" >&2
    elif [ "$what" != warm ]; then
        first=$(awk '/probe first-frame-ms/ { print $3; exit }' "$err")
        wait_idle "$pid" || true
        sleep "$idle_seconds"
        hwm=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status")
        rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status")
        [ "$what" = memory ] || longest=$(longest_activation "$pid" "$err")
    fi
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "$first $hwm $rss $longest"
}

# Hands the focus to the other window and back to the window of <pid>, $activations times, and
# prints the longest stretch the probe then wrote to <file> ("-" when it saw no activation).
#   longest_activation <pid> <file>
longest_activation() {
    local window=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -1)
    local before=$(wc -l <"$2")
    for _ in $(seq $activations); do
        xdotool windowactivate --sync "$other_window" >/dev/null 2>&1 || true
        sleep 0.2
        xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
        sleep 0.2
        wait_idle "$1" || true
    done
    tail -n +"$((before + 1))" "$2" | awk '
        /probe activated/ { seen = 1 }
        /probe longest-stretch-ms/ { if ($3 > m) m = $3 }
        END { if (seen) print m + 0; else print "-" }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0 || v[1] == "-") print "-"; else print v[int((NR + 1) / 2)] }'; }

# Runs a case once up to its first frame, unmeasured, then $runs times; prints each run to stderr
# and the medians of the four figures to stdout.   measure <label> <what> <command...>
measure() {
    local label=$1 what=$2
    shift 2
    run_once warm "$@" >/dev/null
    local results=()
    for i in $(seq $runs); do
        local result=$(run_once "$what" "$@")
        results+=("$result")
        read -r f h r l <<<"$result"
        printf '  %-30s run %d: first frame %s ms, peak %s KiB, resident %s KiB, activation stretch %s ms\n' \
            "$label" "$i" "$f" "$h" "$r" "$l" >&2
    done
    local column medians=()
    for column in 1 2 3 4; do
        medians+=("$(printf '%s\n' "${results[@]}" | cut -d' ' -f$column | median)")
    done
    echo "${medians[*]}"
}

mib() { [ "$1" = - ] && echo - || awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

declare -A ours_first plain_first ours_peak plain_peak
rows=()
for size in 0 "${sizes[@]}"; do
    home=$(home_for "$size")
    echo "$size documents:" >&2
    read -r of oh or ol <<<"$(TESSADRIVE_HOME=$home TESSADRIVE_KEYCHAIN=file measure "ours, $size" all "$ours")"
    read -r pf ph pr _ <<<"$(measure "plain, $size" memory "$plain" "$home")"
    ours_first[$size]=$of
    plain_first[$size]=$pf
    ours_peak[$size]=$oh
    plain_peak[$size]=$ph
    rows+=("$(printf '| %s | %s / %s | %s / %s | %s / %s | %s |' "$size" "$of" "$pf" "$(mib "$oh")" "$(mib "$ph")" \
        "$(mib "$or")" "$(mib "$pr")" "$ol")")
done

echo "the empty program, plain Qt:" >&2
variants=()
for variant in "plain|$plain" "plain + shared GL contexts|$plain --share-gl" \
    "plain + GL + one web view|$plain_web --web-engine"; do
    label=${variant%%|*}
    command=(${variant#*|})
    read -r vf vh vr _ <<<"$(measure "$label" memory "${command[0]}" "$(home_for 0)" "${command[@]:1}")"
    variants+=("$(printf '| %s | %s | %s | %s |' "$label" "$vf" "$(mib "$vh")" "$(mib "$vr")")")
done

echo
echo "launch under Xvfb, taskset -c $cpus, median of $runs (ours / plain Qt program)"
echo "| documents | first frame ms | memory peak MiB | resident after ${idle_seconds} s MiB | longest activation stretch ms (ours; aim 50) |"
echo "|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
smallest=${sizes[0]}
largest=${sizes[-1]}
# The ratio of the first frames, and what each further document costs before the first paint,
# between the smallest and the largest home.
awk -v s="$smallest" -v l="$largest" -v ofs="${ours_first[$smallest]}" -v ofl="${ours_first[$largest]}" \
    -v pfs="${plain_first[$smallest]}" -v pfl="${plain_first[$largest]}" -v ops="${ours_peak[$smallest]}" \
    -v opl="${ours_peak[$largest]}" -v pps="${plain_peak[$smallest]}" -v ppl="${plain_peak[$largest]}" 'BEGIN {
    if (ofs == "-" || ofl == "-" || pfs == "-" || pfl == "-" || ops == "-" || opl == "-" || pps == "-" || ppl == "-")
        exit
    printf "first frame at %s / at %s: ours %.2f, plain %.2f (aim: ours at most 1.5)\n", l, s, ofl / ofs, pfl / pfs
    n = l - s
    if (n > 0)
        printf "each further document: ours %.1f us and %.2f KiB at the peak, plain %.1f us and %.2f KiB (aim: ours at most 0.59 KiB)\n",
            (ofl - ofs) * 1000 / n, (opl - ops) / n, (pfl - pfs) * 1000 / n, (ppl - pps) / n
}'
echo
echo "the empty program (0 documents), plain Qt; memory of the main process only"
echo "| variant | first frame ms | memory peak MiB | resident MiB |"
echo "|---|---|---|---|"
printf '%s\n' "${variants[@]}"
echo "load average at the end: $(load)"
