#!/usr/bin/env bash
# DPDK's own tools attach to a running host on huge pages: dpdk-dumpcap captures what a port receives and
# sends, as tcpdump reads it back, routed and in order, and dpdk-proc-info reads the ports' counts, equal to
# what the hosts on either side sent and received. Nothing is lost while the captures run. A host takes its
# runtime folder and huge page files with it, also when it ends for want of pages.
set -euo pipefail
# A secondary maps the host's memory at the host's own addresses, and a host built with a sanitizer holds
# its shadow where the tools, built without one, lay out theirs: dpdk-dumpcap crashed attaching to one.
if [[ -n ${FWD_SANITIZE:-} ]]; then
    echo "skipped: DPDK's tools cannot attach to a host built with -fsanitize=$FWD_SANITIZE"
    exit 77
fi
top=$(cd "$(dirname "$0")/../.." && pwd)
source "$top/scripts/lab.sh"
PATH=$FWD_BIN:$PATH

huge_pages 512  # the tables of `lite` and the buffers take some 600 MiB
add_left_and_right
for host in left right; do on "$host" sysctl -qw net.ipv6.conf.all.disable_ipv6=1; done  # no chatter
# DPDK takes the first hugetlbfs of /proc/mounts, which on most machines is the one that every test and host
# there shares (/dev/hugepages): the host's page files go to the script's own mount, and are counted there.
sed 's|no-huge  |file-prefix lab  eal --huge-dir=/run/hugepages  |' "$top/examples/router.conf" >router.conf
start_router router.conf "$top/examples/router.toml" 2
ls /run/hugepages | grep -q '^labmap_'
reaches left 10.0.2.2
router_left=$(ip -br link show to-left | awk "{ print \$3 }")
router_right=$(ip -br link show to-right | awk "{ print \$3 }")

echo "== dpdk-dumpcap lists the ports, and captures both while pings go through"
# A secondary maps the host's memory at the host's addresses, which the randomised layout of its own process may
# already hold: then it stops at once, and is started again.
for attempt in 1 2 3 4 5; do ! dpdk-dumpcap --file-prefix lab -D >ports.txt 2>&1 || break; done
cat ports.txt
grep -qx "0. net_af_packet0" ports.txt && grep -qx "1. net_af_packet1" ports.txt
count=20
capture() {
    local attempt
    for attempt in 1 2 3 4 5; do
        dpdk-dumpcap --file-prefix lab -i "net_af_packet$1" -w "port$1.pcapng" \
            </dev/null >"dumpcap$1.log" 2>&1 &
        eval "dumpcap$1=\$!"
        await "capture $1 to start or stop" bash -c "grep -q 'Packets captured: 0' dumpcap$1.log || ! kill -0 $!"
        ! grep -q 'Packets captured: 0' "dumpcap$1.log" || return 0
    done
    return 1
}
capture 0
capture 1
pings left 10.0.2.2 "$count"
# Ping sends on while an answer is late, so the captures hold what passed until they are stopped, and the
# frames of the first COUNT pings are compared.
sleep 1
kill -INT "$dumpcap0" "$dumpcap1"
wait "$dumpcap0" "$dumpcap1"

for port in 0 1; do tcpdump -r "port$port.pcapng" -n -e -v icmp >"port$port.txt" 2>/dev/null; done
/usr/bin/python3 - "$count" "$router_left" "$router_right" <<'EOF'
import re, sys
count, router_left, router_right = int(sys.argv[1]), sys.argv[2], sys.argv[3]
left, right = "02:00:00:00:01:02", "02:00:00:00:02:02"

def frames(name):
    text = open(name).read()
    found = re.findall(r"(\S+) > (\S+), ethertype IPv4.*?ttl (\d+),.*?ICMP echo (request|reply), id \d+, seq (\d+)", text, re.S)
    return [(source, to, int(ttl), kind, int(seq)) for source, to, ttl, kind, seq in found if int(seq) <= count]

def check(name, seen, into, out_of):
    # Every request as it came or went, and its answer, each kind in the order that it was sent, and each
    # answer after its request. The pings go every 10 ms, so on a busy machine a request may pass an answer.
    requests = [frame for frame in seen if frame[3] == "request"]
    replies = [frame for frame in seen if frame[3] == "reply"]
    assert requests == [into(seq) for seq in range(1, count + 1)], (name, requests)
    assert replies == [out_of(seq) for seq in range(1, count + 1)], (name, replies)
    assert all(seen.index(into(seq)) < seen.index(out_of(seq)) for seq in range(1, count + 1)), (name, seen)

# Port 0 takes in the requests as the left host sent them, and sends the routed answers.
check("port0", frames("port0.txt"),
      lambda seq: (left, router_left, 64, "request", seq), lambda seq: (router_left, left, 63, "reply", seq))
# Port 1 sends the routed requests, and takes in the answers as the right host sent them.
check("port1", frames("port1.txt"),
      lambda seq: (router_right, right, 63, "request", seq), lambda seq: (right, router_right, 64, "reply", seq))
print("Both captures hold every routed frame, in order")
EOF

echo "== dpdk-proc-info counts what the hosts sent and received"
# The kernel's counts of the hosts' ends, read before and after the tool's, go with it when nothing crossed
# in between. What a host sent before the port opened the port never saw, so the two are compared as they grow.
kernel() {
    local host direction
    for host in left right; do
        for direction in tx rx; do echo -n "$(on $host cat /sys/class/net/eth0/statistics/${direction}_packets) "; done
    done
}
# Four counts, or nothing where the tool could not attach (as above).
port_counts() {
    dpdk-proc-info --file-prefix lab -- --stats 2>/dev/null |
        awk '/NIC statistics for port/ { port = $(NF - 1) } port != "" && /^ *RX-packets:/ { rx[port] = $2 }
             port != "" && /^ *TX-packets:/ { tx[port] = $2 } END { if (1 in tx) print rx[0], tx[0], rx[1], tx[1] }'
}
both() {
    local attempt before
    for attempt in 1 2 3 4 5 6 7 8; do
        before=$(kernel) counts=$(port_counts) hosts=$(kernel)
        [[ -z $counts || $before != "$hosts" ]] || return 0
    done
    return 1
}
both
first_hosts=($hosts) first_counts=($counts)
pings left 10.0.2.2 "$count"
both
hosts=($hosts) counts=($counts)
for i in 0 1 2 3; do
    sent=$((hosts[i] - first_hosts[i])) counted=$((counts[i] - first_counts[i]))
    echo "${sent} frames on the host's side, ${counted} by the port"
    # What a host sent, its port received; what it received, its port sent: both ways, each ping and answer.
    ((sent == counted && sent >= count))
done

kill "$host_pid"
wait "$host_pid"
echo "== The host took its files with it"
ls /run/hugepages /run/lab/dpdk
[[ -z $(ls /run/hugepages) && ! -e /run/lab/dpdk/lab ]]

echo "== A host that runs out of pages for its tables takes the pages that it had with it"
# A mount of 512 MiB holds DPDK's start and the first tables, not the tables of lite.
mkdir /run/small-hugepages
mount -t hugetlbfs -o size=512M nodev /run/small-hugepages
sed 's|/run/hugepages|/run/small-hugepages|' router.conf >small.conf
! fwdhost -c small.conf >small.log 2>&1
grep "ERROR: Failed to" small.log
ls /run/small-hugepages /run/lab/dpdk
[[ -z $(ls /run/small-hugepages) && ! -e /run/lab/dpdk/lab ]]
echo "It all worked"
