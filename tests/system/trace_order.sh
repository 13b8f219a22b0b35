#!/usr/bin/env bash
# A trace changes no packet's order: 60 datagrams of one flow, sent back to back across the demo's wire while
# the first five are traced, reach the far host in the order in which they were sent, with the main thread
# alone and with receive, worker and transmit threads.
set -euo pipefail
examples=$(cd "$(dirname "$0")/../../examples" && pwd)
source "$(dirname "$0")/../../scripts/lab.sh"
PATH=$FWD_BIN:$PATH
mkdir -p /run/fwd  # the command socket of the demo's start-up file

add_host left 02:00:00:00:01:02 10.0.1.2/24
add_host right 02:00:00:00:02:02 10.0.2.2/24
on left ip route add default via 10.0.1.1
on right ip route add default via 10.0.2.1
cat >receive.py <<END
import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
s.bind(("10.0.2.2", 9000))
s.settimeout(5)
got = []
try:
    while len(got) < 60:
        got.append(s.recv(64)[:4].decode())
except TimeoutError:
    pass
print(" ".join(got))
END
cat >send.py <<END
import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("10.0.1.2", 7000))
for n in range(1, 61):
    s.sendto(b"%04d" % n + bytes(20), ("10.0.2.2", 9000))
END
in_turn=$(seq -f %04g 60 | paste -sd ' ')

listening() { on right ss -Hlun 'sport = :9000' | grep -q .; }
programmed() { [[ $(grep -c '^programmed' fwdcp.log) == "$1" ]]; }
starts=0
for cpu in "" "rx0 any  worker0 any  tx0 any"; do
    sed "s/^dpdk /cpu   { $cpu }\ndpdk /" "$examples/router.conf" >router.conf
    # fwdcp stays, and programs each host that connects.
    if ((starts++ == 0)); then
        start_router router.conf "$examples/router.toml" 2
    else
        fwdhost -c router.conf >fwdhost.log 2>&1 &
        host_pid=$!
    fi
    await "the programming" programmed "$starts"
    reaches left 10.0.2.2
    for try in 1 2 3; do
        fwdctl clear trace
        fwdctl trace add dpdk-input 5
        on right /usr/bin/python3 receive.py >order &
        receiver=$!
        await "the receiver" listening
        on left /usr/bin/python3 send.py
        wait "$receiver"
        if [[ $(<order) != "$in_turn" ]]; then
            echo "cpu { $cpu }, try $try: left in the order $(<order)" >&2
            exit 1
        fi
        [[ $(fwdctl show trace | grep -c '^Packet ') == 5 ]]
    done
    kill "$host_pid"
    wait "$host_pid" || true
done
