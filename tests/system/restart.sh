#!/usr/bin/env bash
# fwdhost says why it stops, and fwdcp programs a host that connects again: traffic flows once more.
set -euo pipefail
source "$(dirname "$0")/../../scripts/lab.sh"
PATH=$FWD_BIN:$PATH

add_left_and_right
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
cat >router.conf <<END
unix  { cli-listen cli.sock  root . }
dpdk  { no-huge  vdev net_af_packet0,iface=to-left  vdev net_af_packet1,iface=to-right }
agent { hostname 127.0.0.1  port 5000  sim  lite  plu 16 }
END

# With nobody listening, the agent says why it cannot connect once, not at every attempt, and the
# connection is not shown as made.
fwdhost -c router.conf >fwdhost.log 2>&1 &
host_pid=$!
await "the first attempt" grep -q 'Cannot connect to DPC at 127.0.0.1:5000 (Connection refused)' var/log/dpa_logfile
sleep 2.5
[[ $(grep -c 'Cannot connect to DPC' var/log/dpa_logfile) == 1 ]]
fwdctl -s cli.sock show dpa connection | grep -qx 'DPA control socket is disconnected'

fwdcp router.toml >fwdcp.log 2>&1 &
cp_pid=$!
await "the links to come up" links_are_up 2
await "the programming" grep programmed fwdcp.log
fwdctl -s cli.sock show dpa connection | grep -qx 'DPA control socket is connected'
reaches left 10.0.2.2
# A start that goes well has no other error.
if grep DPA_ERROR var/log/dpa_logfile | grep -v 'Cannot connect to DPC'; then exit 1; fi

# The host goes, and fwdcp says so; a new one is programmed from the file as the first was.
kill -KILL "$host_pid"
wait "$host_pid" 2>/dev/null || true
await "fwdcp to notice" grep -q 'the forwarding plane has gone' fwdcp.log
fwdhost -c router.conf >fwdhost.log 2>&1 &
host_pid=$!
programmed_twice() { [[ $(grep -c '^programmed' fwdcp.log) == 2 ]]; }
await "the second programming" programmed_twice
pings left 10.0.2.2 3

# The control plane goes: the host stops with status 1, and says why on standard error.
kill -TERM "$cp_pid"
status=0
wait "$host_pid" || status=$?
((status == 1))
grep -q '^fwdhost: the control socket to the control plane at 127.0.0.1:5000 failed (closed by the control plane)' fwdhost.log
