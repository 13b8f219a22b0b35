// The plain packet's one pass held to the two nodes' outcome. A test forwards the same traffic from the same
// state with the pass and without it, and compares everything that forwarding leaves behind: the frames sent
// and their ports, their buffers' metadata as the ports' output nodes had it, the punts with their headers,
// and every count that rose, the agent's pairs, the static counters, and each node's errors and reasons.
//
//     const forwarded with = forwarded_by(true, [&] { return send(port0, frames); });
//     const forwarded without = forwarded_by(false, [&] { return send(port0, frames); });
//     expect_same(with, without);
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
    u64 egress_node_packets = 0;  // those that "vek-egress" was given, which differ: not compared
};

// What `send` led to, with the one pass on or off. `send` answers the outcomes of what it sent.
forwarded forwarded_by(bool one_pass, const std::function<std::vector<outcome>()>& send);

// Each part alike; a failure names the part and shows both.
void expect_same(const forwarded& with, const forwarded& without);

// A case's words as a test's name: each character that is not a letter or digit becomes '_'.
std::string edge_case_name(std::string_view words);

}  // namespace fwd
