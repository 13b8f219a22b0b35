# For scripts that run the real programs between Linux hosts. Source it first: the script starts again in
# network, mount and process namespaces of its own, so that whatever it makes or starts ends with it.
# It then stands in an empty directory.

if [[ -z ${FWD_IN_LAB:-} ]]; then
    as_root=()
    ((EUID == 0)) || as_root=(--map-root-user)
    FWD_IN_LAB=1 exec unshare "${as_root[@]}" --net --mount --pid --fork --kill-child --mount-proc "$BASH" "$0" "$@"
fi

PATH=$PATH:/usr/sbin:/sbin
trap 'exit 130' INT TERM  # the first process of a namespace gets only the signals that it handles
undo=()  # commands that put back what the script changed outside its namespaces, last first
trap 'status=$?
for ((i = ${#undo[@]} - 1; i >= 0; i--)); do eval "${undo[i]}" || true; done
((status == 0)) || { echo "That failed. The logs end with:"; tail -n 10 ./*.log; } >&2' EXIT
mount -t tmpfs tmpfs /run
mkdir /run/lab
cd /run/lab
export RUNTIME_DIRECTORY=/run/lab
ip link set lo up

# add_host NAME MAC ADDRESS...: a host whose eth0 is wired to our device to-NAME.
add_host() {
    local name=$1 mac=$2 address
    shift 2
    ip netns add "$name"
    ip link add "to-$name" type veth peer name eth0 address "$mac" netns "$name"
    echo 1 >"/proc/sys/net/ipv6/conf/to-$name/disable_ipv6"  # our kernel stays off the wire
    ip link set "to-$name" arp off up
    on "$name" ethtool -K eth0 tx off >/dev/null  # nobody on the way would fill in the checksums
    on "$name" ip link set lo up
    on "$name" ip link set eth0 up
    for address; do
        on "$name" ip address add "$address" dev eth0 $([[ $address != *:* ]] || echo nodad)
    done
}

# add_left_and_right: the two hosts of examples/router.toml, each with its default route through the router.
add_left_and_right() {
    add_host left 02:00:00:00:01:02 10.0.1.2/24
    add_host right 02:00:00:00:02:02 10.0.2.2/24
    on left ip route add default via 10.0.1.1
    on right ip route add default via 10.0.2.1
}

on() { ip netns exec "$@"; }

# pings HOST ADDRESS COUNT: every one is answered, and none twice. Ping waits for the answers, for half a
# minute at most: by itself it would wait only twice the longest round trip yet, or the interval, after the
# last, and count an answer that a busy machine held up longer as lost. Waiting, it sends on, so the answers
# are told apart by their numbers.
pings() {
    local answer='s/^[0-9]+ bytes from .* icmp_seq=([0-9]+) .*/\1/p' answered
    answered=$(on "$1" ping -n -c "$3" -i 0.01 -w 30 "$2" | sed -nE "$answer")
    [[ $(awk -v count="$3" '$1 <= count' <<<"$answered" | sort -n) == "$(seq "$3")" ]]
}

# reaches HOST ADDRESS: a first answer, once the addresses on the way are resolved, for half a minute at most.
reaches() { await "$1 to reach $2" on "$1" ping -c 1 -W 1 "$2"; }

# start_router CONF TOML LINKS: fwdhost from the start-up file, programmed by fwdcp from its file, until LINKS
# ports are up. The host's process is host_pid; the logs are fwdhost.log and fwdcp.log.
start_router() {
    fwdcp "$2" >fwdcp.log 2>&1 &
    await "fwdcp to listen" grep waiting fwdcp.log
    fwdhost -c "$1" >fwdhost.log 2>&1 &
    host_pid=$!
    await "the links to come up" links_are_up "$3"
}
links_are_up() { [[ $(grep -c 'net_af_packet. is up' fwdcp.log) == "$1" ]]; }

# await WHAT COMMAND...: until the command succeeds, for half a minute at most.
await() {
    local what=$1 deadline=$((SECONDS + 30))
    shift
    until "$@" >/dev/null 2>&1; do
        if ((SECONDS > deadline)); then
            echo "Gave up waiting for $what." >&2
            return 1
        fi
        sleep 0.05
    done
}

# huge_pages COUNT: lets the kernel hand out COUNT more huge pages of 2 MiB on demand, while the script runs,
# and mounts hugetlbfs for them, seen only here. The pages that the kernel adds go back to it when freed.
huge_pages() {
    # Several scripts may add theirs at once, so each adds and takes away its own under a lock, which is
    # the machine's: /run is the script's own.
    local setting=/proc/sys/vm/nr_overcommit_hugepages lock=/tmp/fwdplane-hugepages.lock
    [[ -w $setting ]] || { echo "This needs root outside a user namespace, for huge pages." >&2; return 1; }
    flock "$lock" sh -c "echo \$((\$(cat $setting) + $1)) >$setting"
    undo+=("flock $lock sh -c 'echo \$((\$(cat $setting) - $1)) >$setting'")
    mkdir -p /run/hugepages
    mount -t hugetlbfs nodev /run/hugepages
}
