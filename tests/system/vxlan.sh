#!/usr/bin/env bash
# A Linux VXLAN endpoint and a host on a port of the same bridge domain ping each other.
set -euo pipefail
source "$(dirname "$0")/../../scripts/lab.sh"
PATH=$FWD_BIN:$PATH

add_host host "02:00:00:00:00:10" "10.0.0.10/24"
add_host vtep "02:00:00:00:00:20" "198.51.100.1/24"
on vtep ip link add vx0 address 02:00:00:00:00:21 type vxlan id 5 local 198.51.100.1 remote 198.51.100.254 \
    dstport 4789 dev eth0
on vtep ip address add 10.0.0.20/24 dev vx0
on vtep ip link set vx0 up
# Floods reach the endpoint marked as such, which Linux takes for a malformed header: so no address
# is asked for.
on host ip neighbour add 10.0.0.20 lladdr 02:00:00:00:00:21 dev eth0
on vtep ip neighbour add 10.0.0.10 lladdr 02:00:00:00:00:10 dev vx0

cat >vxlan.toml <<END
port = 5000

[[interface]]
name = "host"
port = "net_af_packet0"
bridge = 7

[[interface]]
name = "underlay"
port = "net_af_packet1"
addresses = ["198.51.100.254/24"]

[[neighbour]]
interface = "underlay"
address = "198.51.100.1"
mac = "02:00:00:00:00:20"

[[vxlan]]
bridge = 7
vni = 5
source = "198.51.100.254"
far_ends = ["198.51.100.1"]
END
cat >vxlan.conf <<END
unix  { cli-listen cli.sock  root . }
dpdk  { no-huge vdev net_af_packet0,iface=to-host vdev net_af_packet1,iface=to-vtep }
agent { hostname 127.0.0.1  port 5000  sim  lite  plu 16 }
END

start_router vxlan.conf vxlan.toml 2
await "the programming" grep programmed fwdcp.log

# The endpoint speaks first: the host is found by a flood, and the endpoint is learnt behind its tunnel.
reaches vtep 10.0.0.10
pings vtep 10.0.0.10 3
pings host 10.0.0.20 10
fwdctl -s cli.sock show dpa mac scan | grep -E 'mac entries in use +2\b'

kill "$host_pid"
wait "$host_pid"
