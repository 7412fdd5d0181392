#!/bin/sh
# The web-sharing server under 2,000 slow clients on loopback: half send a request head, half a
# POST body, one byte every few seconds, from a few addresses of their own (127.0.1.x), and
# connect again a second after the server lets them go. Meanwhile curl fetches a 1 MiB file
# from 127.0.0.1 once a second. Prints every curl time, how many of the slow connections the
# server held, refused at once and cut later, its descriptors and the CPU it used. Ours alone
# (no peer is measured): the server on $CPUS, the clients and curl on $CLIENT_CPUS.
#   bench/slow_clients_soak.sh [build-dir] [seconds] [slow clients] [their addresses] [seconds between bytes]
#   (defaults: $BUILD or build/default, 90, 2000, 4, 5; build web_server first)
set -eu
. "$(dirname "$0")/side_by_side.sh"
build=$(build_folder "${1:-}") || exit 1
seconds=${2:-90}
clients=${3:-2000}
addresses=${4:-4}
interval=${5:-5}
server_bin=$build/bench/web_server
[ -x "$server_bin" ] || { echo "no $server_bin: build the target web_server first" >&2; exit 1; }
need_tools curl python3
echo "measuring $build"

# The slow clients hold a socket each; the server needs only what its caps allow.
wanted=$((clients + 512))
if [ "$(ulimit -n)" != unlimited ] && [ "$(ulimit -n)" -lt "$wanted" ]; then
    ulimit -n "$wanted" || { echo "cannot raise the descriptor limit to $wanted (ulimit -Hn: $(ulimit -Hn))" >&2; exit 1; }
fi

mkdir -p "$work/files" "$work/home"
head -c 1048576 /dev/urandom >"$work/files/page.bin"
port=$(free_port)
start_pinned env TESSADRIVE_HOME="$work/home" TESSADRIVE_KEYCHAIN=file QT_QPA_PLATFORM=offscreen \
    "$server_bin" "$work/files" "$port" >"$work/ours.log" 2>&1
ours_pid=$started
for _ in $(seq 100); do
    [ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/page.bin")" = 200 ] && break
    sleep 0.1
done

cat >"$work/slow.py" <<'PY'
import asyncio, json, os, socket, sys
port, clients, addresses, interval, stats_file = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), sys.argv[5]
stats = {"open": 0, "refused": 0, "cut": 0, "connect_failed": 0, "longest_held": 0.0}

async def slow(i):
    loop = asyncio.get_running_loop()
    source = f"127.0.1.{i % addresses + 1}"
    body = i % 2 == 1
    first = b"POST /upload HTTP/1.1\r\nHost: x\r\nContent-Length: 10000000\r\n\r\n" if body else b"G"
    # Then a byte at a time: of the body, or of a head that never ends.
    rest = b"ET / HTTP/1.1\r\nHost: x\r\nX-Slow: "
    while True:
        sock = None
        try:
            sock = socket.socket()
            # The port is chosen at connect, not by a search of every port bound to the address.
            sock.setsockopt(socket.IPPROTO_IP, 24, 1)  # IP_BIND_ADDRESS_NO_PORT
            sock.bind((source, 0))
            sock.setblocking(False)
            await loop.sock_connect(sock, ("127.0.0.1", port))
            reader, writer = await asyncio.open_connection(sock=sock)
        except OSError:
            if sock:
                sock.close()
            stats["connect_failed"] += 1
            await asyncio.sleep(1)
            continue
        opened = loop.time()
        stats["open"] += 1
        sent = 0
        try:
            writer.write(first)
            while True:
                try:
                    if not await asyncio.wait_for(reader.read(4096), interval):
                        break
                except asyncio.TimeoutError:
                    writer.write(b"x" if body or sent >= len(rest) else rest[sent:sent + 1])
                    sent += 1
                    await writer.drain()
        except OSError:
            pass
        held = loop.time() - opened
        stats["open"] -= 1
        stats["refused" if held < 1 else "cut"] += 1
        stats["longest_held"] = max(stats["longest_held"], round(held, 1))
        writer.close()
        await asyncio.sleep(1)

async def report():
    while True:
        with open(stats_file + ".tmp", "w") as f:
            json.dump(stats, f)
        os.replace(stats_file + ".tmp", stats_file)
        await asyncio.sleep(1)

async def main():
    tasks = [asyncio.create_task(slow(i)) for i in range(clients)]
    tasks.append(asyncio.create_task(report()))
    await asyncio.gather(*tasks)

asyncio.run(main())
PY
start_client python3 "$work/slow.py" "$port" "$clients" "$addresses" "$interval" "$work/stats.json" 2>"$work/slow.err"

descriptors() { ls "/proc/$ours_pid/fd" | wc -l; }
stat_of() { python3 -c "import json; print(json.load(open('$work/stats.json'))['$1'])" 2>/dev/null || echo 0; }

echo "$clients slow clients from $addresses addresses, a byte every $interval s; curl once a second for $seconds s"
sleep 2
cpu_start=$(cpu_seconds "$ours_pid")
: >"$work/times"
elapsed=0
while [ "$elapsed" -lt "$seconds" ]; do
    t=$(client curl -s -o /dev/null -w '%{http_code} %{time_total}' --max-time 30 "http://127.0.0.1:$port/page.bin") || t="failed $t"
    echo "$t" >>"$work/times"
    if [ $((elapsed % 10)) -eq 0 ]; then
        printf '%3d s: server descriptors %4s; slow clients open %4s, refused at once %6s, cut later %5s, longest held %5s s\n' \
            "$elapsed" "$(descriptors)" "$(stat_of open)" "$(stat_of refused)" "$(stat_of cut)" "$(stat_of longest_held)"
    fi
    sleep 1
    elapsed=$((elapsed + 1))
done
cpu_end=$(cpu_seconds "$ours_pid")
cat "$work/slow.err" >&2

python3 - "$work/times" "$cpu_start" "$cpu_end" "$seconds" <<'PY'
import sys
lines = [l.split() for l in open(sys.argv[1]) if l.strip()]
times = [float(l[1]) for l in lines if l[0] == "200"]
failed = [l for l in lines if l[0] != "200"]
print("curl times (s), one a second:")
for row in range(0, len(times), 10):
    print("  " + " ".join(f"{t:.3f}" for t in times[row:row + 10]))
ordered = sorted(times)
if ordered:
    print(f"curl: {len(times)} answered, {len(failed)} not; median {ordered[(len(ordered) - 1) // 2]:.3f} s, "
          f"slowest {ordered[-1]:.3f} s; over a second: {sum(t > 1 for t in times)}")
cpu = float(sys.argv[3]) - float(sys.argv[2])
print(f"server CPU: {cpu:.1f} s in about {sys.argv[4]} s ({100 * cpu / float(sys.argv[4]):.0f}% of one core)")
PY
