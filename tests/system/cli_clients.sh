#!/usr/bin/env bash
# The command socket among clients that do not play along: forty that say nothing, one that sends half a
# command, and eight that ask for a long answer and never read it. fwdctl is answered all the while, the
# host's memory stays put, and packets are routed between two Linux hosts meanwhile.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
source "$top/scripts/lab.sh"
PATH=$FWD_BIN:$PATH

add_left_and_right
sed 's/plu 16/plu 16  tm_enabled/' "$top/examples/router.conf" >router.conf
sock=$(awk '/cli-listen/ {for (i = 1; i < NF; i++) if ($i == "cli-listen") print $(i + 1)}' router.conf)
start_router router.conf "$top/examples/router.toml" 2
reaches left 10.0.2.2

# clients KIND COUNT [REQUEST [SECONDS]]: holds COUNT connections; says "ready", then "closed N after S s" as the host
# lets each go. An unread one asks and never reads.
clients() { /usr/bin/python3 -c '
import socket, sys, time
kind, count, request = sys.argv[1], int(sys.argv[2]), sys.argv[3].encode()
held = []
for n in range(count):
    client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    client.connect(sys.argv[5])
    client.sendall(request)
    held.append(client)
    time.sleep(0.01)
print("ready", flush=True)
start = time.time()
if kind == "unread":
    time.sleep(float(sys.argv[4]))
    sys.exit()
for n, client in enumerate(held):
    while client.recv(65536):
        pass
    print(f"closed {n} after {time.time() - start:.1f} s", flush=True)
' "$1" "$2" "${3:-}" "${4:-0}" "$sock"; }

resident_kib() { awk '/^VmRSS/ {print $2}' "/proc/$host_pid/status"; }
answered_in_time() { timeout 2 fwdctl -s "$sock" "$@" >/dev/null; }

echo "== Forty silent clients, and then fwdctl"
clients silent 40 >silent.log &
await "the silent clients" grep ready silent.log
answered_in_time show dpa connection
echo "answered"

echo "== A client that sends half a command is let go after ten seconds, and so are the silent ones"
clients half 1 'Rshow dpa conn' >half.log &
await "the half client" grep ready half.log
sleep 9
! grep closed half.log
timeout 5 bash -c 'until grep -q closed half.log; do sleep 0.1; done'
cat half.log
await "the silent clients to go" grep 'closed 39' silent.log

echo "== Eight clients that ask for a long answer and never read it"
before=$(resident_kib)
clients unread 8 $'Rshow dpa tm queue 0 4294967295\n' 6 >unread.log &
unread_pid=$!
await "the unread clients" grep ready unread.log
pings left 10.0.2.2 300
answered_in_time show dpa tm state
during=$(resident_kib)
wait "$unread_pid"
echo "resident: $before KiB before, $during KiB while they wait"
((during - before < 16 * 1024))

echo "== A long answer read to its end, while packets are routed"
pings left 10.0.2.2 500 &
ping_pid=$!
bytes=$(fwdctl -s "$sock" show dpa tm queue 0 4294967295 | wc -c)
wait "$ping_pid"
echo "$bytes bytes"
fwdctl -s "$sock" show dpa tm queue 0 4294967295 | tail -n 1 | grep 'Queue 524288 (out of range)'
answered_in_time show dpa connection

kill "$host_pid"
wait "$host_pid"
echo "It all worked"
