#!/bin/bash
# Start to first frame, memory and activation of the real program over homes of 1,000, 10,000 and
# 100,000 documents (and an empty one), beside a plain Qt program that reads the same store into
# a vector and shows it in a QTableView; both run under Xvfb with openbox.
#
# The first frame is measured the same way for both, from outside: first_paint starts the
# program and records the time just before, then polls the X server until a window of the
# program's process is viewable and its pixels, read back from the X server, are not all one
# colour, so the figure is what reached the screen, whatever either program says of itself. At
# that moment it reads /proc/PID/maps and says whether the web engine's libraries are mapped.
# The probe's own figure (from the process's start to the end of its first paint, as the program
# sees it) is printed beside it as a check. Memory: the peak and the resident size 5 s after the
# first frame.
#
# The programs and the X server run on $CPUS, the poller on $CLIENT_CPUS at a raised priority
# (nice -10, when allowed; the programs keep their own). Each case runs once to
# warm the page cache, then ours and the plain program alternate, $RUNS times: every run is
# printed, and the table gives the medians.
#   bench/launch_bench.sh [--cache <folder>] [documents...]
# --cache keeps the generated homes in <folder> for the next run (100,000 take a while to make);
# without it they go with the script's work folder. Documents default to 1000 10000 100000.
# The environment may set BUILD (the build folder to measure; default build/default),
# DISPLAY_NUMBER (76), CPUS (0,1), CLIENT_CPUS (2,3) and RUNS (3). first_paint comes from the
# measured build, else from this repository's build/default, so that an older build can be measured.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/side_by_side.sh"
build=$(build_folder "${BUILD:-}") || exit 1
display=:${DISPLAY_NUMBER:-76}
resident_after_s=5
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

need_tools Xvfb openbox xdotool bc
ours=$build/tessadrive
plain=$build/bench/plain_library
plain_web=$build/bench/plain_library_web
maker=$build/bench/launch_home
for binary in "$ours" "$plain" "$plain_web" "$maker"; do
    [ -x "$binary" ] || { echo "missing $binary: build first" >&2; exit 1; }
done
launcher=$build/bench/first_paint
[ -x "$launcher" ] || launcher=$root/build/default/bench/first_paint
[ -x "$launcher" ] || { echo "no first_paint in $build or $root/build/default: build the target first_paint" >&2; exit 1; }
echo "measuring $build; first frames by $launcher"

[ -n "$cache" ] || cache=$work/homes
mkdir -p "$cache"

# The web engine's sandbox refuses the superuser; our program turns it off itself there.
[ "$(id -u)" != 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1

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

start_pinned Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1
export DISPLAY=$display
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
start_pinned openbox >/dev/null 2>&1
sleep 1
# Another window to hand the focus to, so that ours loses it and gets it back.
other_home=$(home_for 0)
start_pinned "$plain" "$other_home" >/dev/null 2>&1
other_pid=$started
other_window=
for _ in $(seq 100); do
    other_window=$(xdotool search --onlyvisible --pid "$other_pid" 2>/dev/null | head -1) && [ -n "$other_window" ] && break
    sleep 0.1
done
[ -n "$other_window" ] || { echo "the other window did not show" >&2; exit 1; }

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

# Stops a program first_paint started (it is not this shell's child) and waits until it is gone.
stop() {
    kill -TERM "$1" 2>/dev/null || return 0
    for _ in $(seq 200); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.05; done
    kill -KILL "$1" 2>/dev/null || true
}

# One run of a program: prints "<first frame ms> <peak KiB> <resident KiB> <longest stretch ms>
# <web engine mapped at the first frame> <the probe's first frame ms>", memory read
# $resident_after_s s after the first frame, the stretch the longest while the window loses the
# focus and comes to the front again, $activations times. <what> is warm (ends at the first
# frame), memory (no activations) or all.   run_once <what> <command...>
run_once() {
    local what=$1 err=$work/probe.err out=$work/first_paint.out
    shift
    : >"$err"
    TESSADRIVE_BENCH_PROBE=1 client "$launcher" --cpus "$CPUS" -- "$@" >"$out" 2>"$err" || true
    local pid=$(awk '$1 == "pid" { print $2 }' "$out")
    [ -n "$pid" ] && echo "$pid" >>"$work/.started"
    local first=- hwm=- rss=- longest=- mapped=- probe=-
    if ! grep -q first-paint-ms "$out"; then
        echo "no first frame from $*:" >&2
        tail -5 "$err" >&2
    elif [ "$what" != warm ]; then
        read -r _ first _ _ _ mapped <<<"$(grep first-paint-ms "$out")"
        sleep "$resident_after_s"
        hwm=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status")
        rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status")
        probe=$(awk '/probe first-frame-ms/ { print $3; exit }' "$err")
        [ -n "$probe" ] || probe=-
        if [ "$what" = all ]; then
            wait_idle "$pid" || true
            longest=$(longest_activation "$pid" "$err")
        fi
    fi
    [ -z "$pid" ] || stop "$pid"
    echo "$first $hwm $rss $longest $mapped $probe"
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

# The median of each of the six columns of the lines on standard input ("-" when a column has
# none; the fifth, yes or no, gives the first run's).
medians() {
    local lines c values out=()
    lines=$(cat)
    for c in 1 2 3 4 5 6; do
        values=$(awk -v c=$c '$c != "-" && $c != "" { print $c }' <<<"$lines")
        if [ -z "$values" ]; then
            out+=(-)
        elif [ $c = 5 ]; then
            out+=("$(head -n 1 <<<"$values")")
        else
            out+=("$(sort -g <<<"$values" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')")
        fi
    done
    echo "${out[*]}"
}

print_run() { # label run "<figures>"
    local f h r l m p
    read -r f h r l m p <<<"$3"
    printf '  %-30s run %d: first frame %s ms (its probe %s ms), web engine mapped then: %s, peak %s KiB, resident %s KiB, activation stretch %s ms\n' \
        "$1" "$2" "$f" "$p" "$m" "$h" "$r" "$l"
}

mib() { [ "$1" = - ] && echo - || awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

declare -A ours_first plain_first ours_peak plain_peak ours_resident plain_resident
rows=()
for size in 0 "${sizes[@]}"; do
    home=$(home_for "$size")
    echo "$size documents, ours and plain alternating:"
    TESSADRIVE_HOME=$home TESSADRIVE_KEYCHAIN=file run_once warm "$ours" >/dev/null
    run_once warm "$plain" "$home" >/dev/null
    : >"$work/ours.runs"
    : >"$work/plain.runs"
    for i in $(seq "$RUNS"); do
        result=$(TESSADRIVE_HOME=$home TESSADRIVE_KEYCHAIN=file run_once all "$ours")
        echo "$result" >>"$work/ours.runs"
        print_run "ours, $size" "$i" "$result"
        result=$(run_once memory "$plain" "$home")
        echo "$result" >>"$work/plain.runs"
        print_run "plain, $size" "$i" "$result"
    done
    read -r of oh or ol om op <<<"$(medians <"$work/ours.runs")"
    read -r pf ph pr _ pm pp <<<"$(medians <"$work/plain.runs")"
    printf '  %-30s median: first frame %s ms (its probe %s), peak %s KiB, resident %s KiB, activation %s ms\n' \
        "ours, $size" "$of" "$op" "$oh" "$or" "$ol"
    printf '  %-30s median: first frame %s ms (its probe %s), peak %s KiB, resident %s KiB\n' \
        "plain, $size" "$pf" "$pp" "$ph" "$pr"
    # Whether the web engine was mapped at the first frame, in how many of our runs.
    mapped_runs=$(awk '$5 == "yes"' "$work/ours.runs" | wc -l)
    ours_first[$size]=$of
    plain_first[$size]=$pf
    ours_peak[$size]=$oh
    plain_peak[$size]=$ph
    ours_resident[$size]=$or
    plain_resident[$size]=$pr
    rows+=("$(printf '| %s | %s / %s | %s / %s | %s / %s | %s | %s of %s |' "$size" "$of" "$pf" "$(mib "$oh")" "$(mib "$ph")" \
        "$(mib "$or")" "$(mib "$pr")" "$ol" "$mapped_runs" "$RUNS")")
done

echo "the empty program, plain Qt, the variants in turn:"
variants=()
labels=("plain" "plain + shared GL contexts" "plain + GL + one web view")
commands=("$plain" "$plain --share-gl" "$plain_web --web-engine")
for v in 0 1 2; do : >"$work/variant$v.runs"; done
for v in 0 1 2; do
    command=(${commands[$v]})
    run_once warm "${command[0]}" "$(home_for 0)" "${command[@]:1}" >/dev/null
done
for i in $(seq "$RUNS"); do
    for v in 0 1 2; do
        command=(${commands[$v]})
        result=$(run_once memory "${command[0]}" "$(home_for 0)" "${command[@]:1}")
        echo "$result" >>"$work/variant$v.runs"
        print_run "${labels[$v]}" "$i" "$result"
    done
done
for v in 0 1 2; do
    read -r vf vh vr _ _ _ <<<"$(medians <"$work/variant$v.runs")"
    variants+=("$(printf '| %s | %s | %s | %s |' "${labels[$v]}" "$vf" "$(mib "$vh")" "$(mib "$vr")")")
done

echo
echo "launch under Xvfb, programs and X server on cores $CPUS, first frames polled from cores $CLIENT_CPUS;"
echo "median of $RUNS (ours / plain Qt program); first frame: from just before the start to the first drawn pixels on the X server"
echo "| documents | first frame ms | memory peak MiB | resident ${resident_after_s} s after the first frame MiB | longest activation stretch ms (ours; aim 50) | runs of ours with the web engine mapped at the first frame |"
echo "|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
smallest=${sizes[0]}
largest=${sizes[-1]}
# The ratio of the first frames, and what each further document costs before the first paint,
# between the smallest and the largest home.
awk -v s="$smallest" -v l="$largest" -v ofs="${ours_first[$smallest]}" -v ofl="${ours_first[$largest]}" \
    -v pfs="${plain_first[$smallest]}" -v pfl="${plain_first[$largest]}" -v ops="${ours_peak[$smallest]}" \
    -v opl="${ours_peak[$largest]}" -v pps="${plain_peak[$smallest]}" -v ppl="${plain_peak[$largest]}" \
 -v rs="$resident_after_s" -v orl="${ours_resident[$largest]}" -v prl="${plain_resident[$largest]}" 'BEGIN {
    if (ofs == "-" || ofl == "-" || pfs == "-" || pfl == "-" || ops == "-" || opl == "-" || pps == "-" || ppl == "-")
        exit
    printf "first frame with %s: ours / plain %.2f (aim: at most 1.2)\n", l, ofl / pfl
    printf "first frame at %s / at %s: ours %.2f, plain %.2f (aim: ours at most 1.2)\n", l, s, ofl / ofs, pfl / pfs
    if (orl != "-" && prl != "-")
        printf "resident %s s after the first frame with %s: ours %.0f MiB, %.2f of plain (aim: at most 2)\n", rs, l, orl / 1024, orl / prl
    printf "peak memory with %s: ours / plain %.2f\n", l, opl / ppl
    n = l - s
    if (n > 0)
        printf "each further document: ours %.1f us and %.2f KiB at the peak, plain %.1f us and %.2f KiB\n",
            (ofl - ofs) * 1000 / n, (opl - ops) / n, (pfl - pfs) * 1000 / n, (ppl - pps) / n
}'
echo
echo "the empty program (0 documents), plain Qt; memory of the main process only"
echo "| variant | first frame ms | memory peak MiB | resident MiB |"
echo "|---|---|---|---|"
printf '%s\n' "${variants[@]}"
