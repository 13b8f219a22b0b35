// The plain way held to the full path. A test forwards the same traffic from the same state each way: by the
// plain input and the plain way of the stages, as traffic is; by the plain input and the two stage nodes;
// and by the general decode of "vek-input" and the two stage nodes. It compares everything that forwarding
// leaves behind: the frames sent and their ports, their buffers' metadata as the ports' output nodes had it,
// the punts with their headers, and every count that rose, the agent's pairs, the static counters, and each
// node's errors and reasons.
//
//     const forwarded_ways seen = forwarded_each_way([&] { return std::vector{send(port0, frames)}; });
//     expect_same(seen);
//     EXPECT_LT(seen.plain.egress_node_packets, seen.two_nodes.egress_node_packets);
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

#include "support/outcome.h"

namespace fwd {

struct forwarded {
    std::multiset<std::pair<u32, frame_bytes>> sent;      // port and bytes, in any order
    std::multiset<std::pair<u32, frame_bytes>> metadata;  // port and the buffer's metadata, likewise
    std::multiset<std::tuple<u8, frame_bytes, frame_bytes, frame_bytes>> punts;  // priority, header, bytes
    std::map<counter, u64> counted;
    std::map<u32, cp_count> pairs;                    // by statistics pointer, what each rose by
    std::map<std::tuple<u32, bool, u32>, u64> nodes;  // node, reason or error, code: what each rose by
    // The words of the MAC table that the way wrote, as it left them, where it did not move the clock.
    std::map<size_t, u64> learnt;
    u64 egress_node_packets = 0;  // those that "vek-egress" was given, which differ: not compared
};

enum class way : u8 {
    plain,          // the plain input, and the plain way of the stages where a packet is plain
    two_nodes,      // the plain input, and every packet through both stage nodes
    general_input,  // the general decode for every frame, and both stage nodes
};

using sender = std::function<std::vector<outcome>()>;

// What `send` led to, taken that way. `send` answers the outcomes of what it sent.
forwarded forwarded_by(way taken, const sender& send);

// What `send` led to each way, in turn from the last to the first. Each way starts where the one before it
// left the router; or, given the control plane that `send` may use (`from_one_state`), where the first
// started: the tables that a way wrote, the bridges' addresses among them, are put back as they were before
// the next way, and the ways are held to having left the same addresses (`learnt`); the places that the
// control plane took meanwhile are given back to it, so that a path that `send` makes is made at the same
// places each way, and after the last nothing of it is left. The router must then be idle before each
// way, with everything that the control plane wrote before in force.
struct forwarded_ways {
    forwarded plain, two_nodes, general_input;
};
forwarded_ways forwarded_each_way(const sender& send, control_tables* from_one_state = nullptr);

// Each part alike; a failure names the part and shows both.
void expect_same(const forwarded& with, const forwarded& without);
// The plain way and the general input each as the two nodes.
void expect_same(const forwarded_ways& seen);

// A case's words as a test's name: each character that is not a letter or digit becomes '_'.
std::string edge_case_name(std::string_view words);

}  // namespace fwd
