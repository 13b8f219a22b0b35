#!/usr/bin/env bash
# A trace changes no packet's order: 60 datagrams of one flow, sent back to back while the first five are
# traced, reach the far host in the order in which they were sent, with the main thread alone and with
# receive, worker and transmit threads.
set -euo pipefail
source "$(dirname "$0")/../../scripts/lab.sh"
PATH=$FWD_BIN:$PATH

add_host left 02:00:00:00:01:02 10.0.1.2/24
add_host right 02:00:00:00:02:02 10.0.2.2/24
on left ip route add default via 10.0.1.1
on right ip route add default via 10.0.2.1
cat >router.toml <<END
port = 5000
[[interface]]
name = "left"
port = "net_af_packet0"
addresses = ["10.0.1.1/24"]
[[interface]]
name = "right"
port = "net_af_packet1"
addresses = ["10.0.2.1/24"]
[[neighbour]]
interface = "left"
address = "10.0.1.2"
mac = "02:00:00:00:01:02"
[[neighbour]]
interface = "right"
address = "10.0.2.2"
mac = "02:00:00:00:02:02"
END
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
    cat >router.conf <<END
unix  { cli-listen cli.sock  root . }
cpu   { $cpu }
dpdk  { no-huge  vdev net_af_packet0,iface=to-left  vdev net_af_packet1,iface=to-right }
agent { hostname 127.0.0.1  port 5000  sim  lite  plu 16 }
END
    # fwdcp stays, and programs each host that connects.
    if ((starts++ == 0)); then
        start_router router.conf router.toml 2
    else
        fwdhost -c router.conf >fwdhost.log 2>&1 &
        host_pid=$!
    fi
    await "the programming" programmed "$starts"
    reaches left 10.0.2.2
    for try in 1 2 3; do
        fwdctl -s cli.sock clear trace
        fwdctl -s cli.sock trace add dpdk-input 5
        on right /usr/bin/python3 receive.py >order &
        receiver=$!
        await "the receiver" listening
        on left /usr/bin/python3 send.py
        wait "$receiver"
        if [[ $(<order) != "$in_turn" ]]; then
            echo "cpu { $cpu }, try $try: left in the order $(<order)" >&2
            exit 1
        fi
        [[ $(fwdctl -s cli.sock show trace | grep -c '^Packet ') == 5 ]]
    done
    kill "$host_pid"
    wait "$host_pid" || true
done
