#!/usr/bin/env bash
# What an operator meets: fwdhost refuses a wrong start-up file with the line of the mistake, and a running
# host takes through fwdctl the forms that its help shows, a port by its name or its index alike.
set -euo pipefail
source "$(dirname "$0")/../../scripts/lab.sh"
PATH=$FWD_BIN:$PATH

# refused FILE-TEXT SENTENCE: fwdhost stops at once with status 1, and the sentence is all that it says of it.
refused() {
    printf '%s\n' "$1" >wrong.conf
    local status=0
    fwdhost -c wrong.conf >wrong.log 2>&1 || status=$?
    ((status == 1)) || { echo "fwdhost ended with $status for: $1" >&2; return 1; }
    grep '^fwdhost: ' wrong.log >said || true
    [[ $(<said) == "fwdhost: $2" ]] || { echo "for: $1"$'\n'"it said: $(<said)" >&2; return 1; }
}

echo "== Wrong start-up files"
refused $'dpdk { no-huge }\nagent { hostname 127.0.0.1\n port 70000 }' \
    'wrong.conf:3: in the section "agent": port 70000 is not allowed: give a TCP port from 1 to 65535'
refused $'dpdk { no-huge }\nagent { hostname 127.0.0.1 port 5000\n virtspeed 25 }' \
    'wrong.conf:3: in the section "agent": virtspeed 25 is not allowed: virtspeed must be one of 1,10,40,100'
refused $'dpdk { no-huge }\n\ncpu { main-core 0  worker0 1  superworker 2 }' \
    'wrong.conf:3: in the section "cpu": Can only specify workers or superworker, not both'
refused $'dpdk { no-huge\n  num-mbufs many }' \
    'wrong.conf:2: in the section "dpdk": num-mbufs takes a number, and "many" is not one'
refused $'unix { cli-listen a.sock\n  cli-listen b.sock }' \
    'wrong.conf:2: in the section "unix": cli-listen is given twice, first at wrong.conf:1; give it once'
refused 'unix { root nowhere }' \
    'wrong.conf:1: in the section "unix": root nowhere is not allowed: give a directory that exists'
refused $'dpdk { no-huge }\ntestbench { perf often }' \
    'wrong.conf:2: in the section "testbench": perf takes a number, and "often" is not one'
refused $'dpdk { no-huge }\nucode { fast }' "wrong.conf:2: in the section \"ucode\": unknown input \`fast'; the section takes no keys"
echo "each refused at its line"

echo "== A running host, programmed by fwdcp"
add_host left 02:00:00:00:01:02 10.0.1.2/24
add_host right 02:00:00:00:02:02 10.0.2.2/24
top=$(cd "$(dirname "$0")/../.." && pwd)
# The agent's keys may repeat, the later winning, with a word about it; the socket's folder is made.
sed -e 's|cli-listen [^ ]*|cli-listen run/fwd/cli.sock|' -e 's|port 5000|port 6000  port 5000|' \
    "$top/examples/router.conf" >router.conf
start_router router.conf "$top/examples/router.toml" 2
grep -q 'router.conf:4: port is given twice, first at router.conf:4; the later value is the one taken' fwdhost.log
ctl() { fwdctl -s run/fwd/cli.sock "$@"; }

ctl show dpa hash names | grep -q '^List of hash names:'
ctl show dpa hash summary | grep -q '^Host Hash Structure'
ctl show dpa version | grep -q "^fwdplane [0-9]"
ctl show interfaces 1 | grep -q '  hw_if_index 1, '
! ctl show interfaces nosuch >nosuch 2>&1
grep -q "there is no port \`nosuch'; give the name or the hw_if_index of one of: .*, left (5), right (6)$" nosuch

# The optics of a port are asked for by its name and by its index alike. (The host
# names the ports as the control plane does.)
ctl test dpa sfp req right
ctl test dpa sfp req 4
! ctl test dpa sfp req 99 >nosuch 2>&1
grep -q "there is no port \`99'; give the name or the port index of one of: " nosuch

ctl test dpa link down left
await "the link to go down" grep -q 'net_af_packet0 is down' fwdcp.log
ctl test dpa link up 4  # the simulated ports come first
await "the link to come up again" bash -c '[[ $(grep -c "net_af_packet0 is up" fwdcp.log) == 2 ]]'
echo "the commands took their forms"

kill "$host_pid"
wait "$host_pid"
