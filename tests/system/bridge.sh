#!/usr/bin/env bash
# Three Linux hosts on one bridge domain find each other by flooding and learning alone.
set -euo pipefail
source "$(dirname "$0")/../../scripts/lab.sh"
PATH=$FWD_BIN:$PATH

echo 'port = 5000' >bridge.toml
devices=
for n in 0 1 2; do
    add_host "host$n" "02:00:00:00:00:1$n" "10.0.0.1$n/24" "2001:db8::1$n/64"
    devices+=" vdev net_af_packet$n,iface=to-host$n"
    printf '[[interface]]\nname = "host%s"\nport = "net_af_packet%s"\nbridge = 7\n' $n $n >>bridge.toml
done
cat >bridge.conf <<END
unix  { cli-listen cli.sock  root . }
dpdk  { no-huge $devices }
agent { hostname 127.0.0.1  port 5000  sim  lite  plu 16 }
END

overhear() { on "$1" python3 -c '
import socket
wire = socket.socket(socket.AF_PACKET, socket.SOCK_DGRAM, socket.htons(0x0800))
print("listening", flush=True)
while (packet := wire.recv(2000))[16:20] != bytes([10, 0, 0, 12]):
    print("overheard", packet.hex())'; }

start_router bridge.conf bridge.toml 3
await "the programming" grep programmed fwdcp.log

reaches host0 10.0.0.11
reaches host1 2001:db8::12
pings host0 10.0.0.11 3
pings host1 2001:db8::12 3
fwdctl -s cli.sock show dpa mac scan | grep -E 'mac entries in use +3\b'

# The third host hears nothing of what the other two say, up to the packet that is meant for it.
overhear host2 >bystander.log &
bystander_pid=$!
await "the bystander" grep listening bystander.log
pings host0 10.0.0.11 10
pings host0 10.0.0.12 1
wait "$bystander_pid"
[[ $(<bystander.log) == listening ]]

kill "$host_pid"
wait "$host_pid"
