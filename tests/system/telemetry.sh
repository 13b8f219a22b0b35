#!/usr/bin/env bash
# DPDK's telemetry as a collector reads it: dpdk-telemetry.py lists the host's and the forwarding plane's
# endpoints with their help, and after some traffic each answers with what the commands show.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
source "$top/scripts/lab.sh"
PATH=$FWD_BIN:$PATH

add_left_and_right
start_router "$top/examples/router.conf" "$top/examples/router.toml" 2
ctl() { fwdctl -s /run/fwd/cli.sock "$@"; }
reaches left 10.0.2.2
pings left 10.0.2.2 50
on left ping -q -c 1 -t 1 -W 0.1 10.0.2.2 >/dev/null || true
await "the punt" grep 'TTL exceeded' fwdcp.log
await "a pass of the statistics export" bash -c "fwdctl -s /run/fwd/cli.sock show dpa stat internal | grep -q 'exports: *[1-9]'"

# One answer a line, as the tool prints them when its input is not a terminal.
# The host's prefix is its own, the one folder under dpdk/ of the runtime directory.
prefix=$(ls /run/lab/dpdk)
ask() { printf '%s\n' "$@" | dpdk-telemetry.py -f "$prefix"; }
endpoints=(/fwdhost/errors /fwdhost/ports /fwdhost/threads /fwdplane/tables /fwdplane/interfaces
    /fwdplane/stats_export /fwdplane/recycle)

echo "== / lists every endpoint, and /help has a text for each"
ask / | tee list.json
for endpoint in "${endpoints[@]}"; do ask "/help,$endpoint"; done | tee help.json

echo "== The commands first, then the endpoints: a count may only have grown in between"
ctl show errors >errors.txt
ctl show interfaces >interfaces.txt
ctl show threads >threads.txt
ctl show dpa interface >dpa_interfaces.txt
ctl show dpa hash strid summary >hash.txt
ctl show dpa stat internal >internal.txt
ctl show dpa recycle enqueue >recycle.txt
ask "${endpoints[@]}" /fwdplane/interfaces,left /fwdhost/ports,right /fwdhost/ports,nosuch | tee answers.json
# DPDK's own, and the list forms beside them, which name what the per-name forms take.
ask /info /ethdev/list /ethdev/stats,0 /ethdev/stats,1 /fwdhost/ports/list /fwdhost/threads/list \
    /fwdhost/errors/list /fwdplane/interfaces/list /fwdplane/interfaces/list,1 /fwdhost/errors,vek-ingress \
    /fwdhost/threads,main /fwdhost/errors/list,x /fwdplane/tables,extra | tee dpdk.json

/usr/bin/python3 - "${endpoints[@]}" <<'EOF'
import json, re, sys
endpoints = sys.argv[1:]
key = lambda name: re.sub(r"[^A-Za-z0-9_/]", "_", name)
listed = json.load(open("list.json"))["/"]
helps = [json.loads(line)["/help"] for line in open("help.json")]
answers = {}
for line in open("answers.json"):
    (path, answer), = json.loads(line).items()
    answers.setdefault(path, []).append(answer)
errors, ports, threads, tables, interfaces, export, recycle = (answers[path][0] for path in endpoints)
one_interface, (one_port, no_port) = answers["/fwdplane/interfaces"][1], answers["/fwdhost/ports"][1:]

for path, help in zip(endpoints, helps):
    assert path in listed, path
    assert len(help[path]) > 20, help

# Every count of show errors, the punt for the TTL among them.
# A reason's row stands indented under its node's, and a note ends the table. In the answer a node's reasons
# are an object of their own under it, so that the numbers of the node's object count each packet once.
header, *lines = open("errors.txt").readlines()
text_column = header.index("Reason")
rows = [(*m.groups(), line[text_column:].startswith("  ")) for line in lines
        if (m := re.match(r"\s*(\d+)\s+(\S+)\s+(.*)", line))]
assert any(text == "TTL exceeded" and reason for _, _, text, reason in rows), rows
for count, node, text, reason in rows:
    counts = errors[key(node)]["reasons"] if reason else errors[key(node)]
    assert counts[key(text)] >= int(count), (node, text, errors)
for node, counts in errors.items():
    kinds = ("reasons", "drop_reasons", "punt_reasons")
    assert all(type(count) is int for name, count in counts.items() if name not in kinds), (node, counts)
    assert all(type(count) is int for kind in kinds for count in counts.get(kind, {}).values()), (node, counts)
    # Each reason once more, as a drop's or a punt's.
    assert {**counts.get("drop_reasons", {}), **counts.get("punt_reasons", {})} == counts.get("reasons", {}), counts
assert errors["vek_ingress"]["reasons"]["TTL_exceeded"] == 1, errors
assert "TTL_exceeded" not in errors["vek_ingress"], errors

# Each port's counters, as show interfaces has them.
shown = {}
for line in open("interfaces.txt"):
    if m := re.match(r"(\S+) is (up|down), link (up|down)", line):
        port = shown.setdefault(m[1], {"admin_up": int(m[2] == "up"), "link_up": int(m[3] == "up")})
    elif m := re.match(r"  (rx|tx) ([a-z ]+?)\s+(\d+)$", line):
        port[key(f"{m[1]} {m[2]}")] = int(m[3])
assert set(shown) == set(ports), (shown, ports)
for name, counters in shown.items():
    for counter, value in counters.items():
        assert ports[name][counter] >= value, (name, counter, ports[name])
assert ports["left"]["rx_packets"] >= 51 and ports["right"]["tx_packets"] >= 51, ports
assert list(one_port) == ["right"] and one_port["right"]["tx_packets"] >= 51, one_port
assert no_port == {"error": "there is no port nosuch"}, no_port

# The threads, with their share of busy time and their inboxes.
names = [line.split()[1] for line in open("threads.txt").readlines()[1:]]
assert list(threads) == names, (threads, names)
for thread in threads.values():
    assert thread["loops"] > 0 and 0 <= thread["busy_permille"] <= 1000, thread
    assert thread["inbox_capacity"] > 0 and thread["inbox_queued"] <= thread["inbox_capacity"], thread

# The hash tables as the summary has them, and the routes' trees.
for line in open("hash.txt").readlines()[2:]:
    number, name, table_id, kind, oor, used = line.split()
    assert tables["hash"][name]["used"] == int(used), (name, tables["hash"][name])
    assert tables["hash"][name]["oor"].startswith(oor), (name, tables["hash"][name])
assert all(set(table) == {"size", "used", "refused", "oor"} for table in tables["hash"].values()), tables
assert 0 < tables["trees"]["used"] < tables["trees"]["size"], tables["trees"]

# The interfaces as show dpa interface has them; one with its counters.
rows = [line.split() for line in open("dpa_interfaces.txt").readlines()[1:]]
assert {name: (int(index), state == "up", port) for name, index, state, port in rows} == {
    name: (shown["sw_if_index"], shown["admin_up"] == 1, shown["port"]) for name, shown in interfaces.items()
}, (rows, interfaces)
assert list(one_interface) == ["left"], one_interface
assert one_interface["left"]["ipv4_unicast_in_packets"] >= 51, one_interface

# The statistics export: at least the passes that the command counted, the last of them a moment ago.
exports = int(re.search(r"Number of exports: *(\d+)", open("internal.txt").read())[1])
assert export["running"] == 1 and export["exports"] >= exports >= 1, export
assert export["last_export_time_ns"] > 0 and export["last_active_usec"] > 0, export
# The recycle queues of each worker, by the commands' columns.
rows = [line.split() for line in open("recycle.txt").readlines()[2:-2]]
assert sorted(recycle["enqueued"]) == sorted(name for _, name, *_ in rows), (recycle, rows)
for _, name, *counts in rows:
    columns = [f"{side}{n}" for side in "LR" for n in range(4)]
    assert all(recycle["enqueued"][name][column] >= int(count) for column, count in zip(columns, counts)), recycle
    assert set(recycle["waiting"][name]) == set(columns), recycle

# DPDK's shapes: its port ids join its stats to the ports', under its counter names.
(info, ethdev, stats0, stats1, port_names, thread_names, node_names, interface_names, later_names, one_node,
 main_thread, bad_page, extra) = [next(iter(json.loads(line).values())) for line in open("dpdk.json")]
assert info["max_output_len"] == 16384 and info["version"].startswith("DPDK"), info
assert ethdev == [0, 1], ethdev
assert sorted(port_names) == sorted(ports), (port_names, ports)
devices = sorted((port for port in ports if "port_id" in ports[port]), key=lambda name: ports[name]["port_id"])
assert [ports[name]["port_id"] for name in devices] == ethdev, (devices, ethdev)
for name, stats in zip(devices, (stats0, stats1)):
    for counter in ("ipackets", "opackets", "ibytes", "obytes", "imissed", "ierrors", "oerrors", "rx_nombuf"):
        assert type(ports[name][counter]) is int and type(stats[counter]) is int, (name, counter)
    assert stats["ipackets"] >= ports[name]["ipackets"] >= ports[name]["rx_packets"], (name, stats, ports[name])
    assert stats["opackets"] >= ports[name]["opackets"] >= ports[name]["tx_packets"], (name, stats, ports[name])
assert thread_names == names and list(main_thread) == ["main"], (thread_names, main_thread)
assert set(map(key, node_names)) >= set(errors), (node_names, errors)
assert set(map(key, interface_names)) == set(interfaces) and later_names == interface_names[1:], interface_names
assert list(one_node) == ["vek_ingress"], one_node
# The punts apart from the drops.
assert one_node["vek_ingress"]["punt_reasons"]["TTL_exceeded"] == 1, one_node
assert "TTL_exceeded" not in one_node["vek_ingress"].get("drop_reasons", {}), one_node
assert "error" in bad_page and "error" in extra, (bad_page, extra)
print("All endpoints answered as the commands")
EOF

kill "$host_pid"
wait "$host_pid"
echo "It all worked"
