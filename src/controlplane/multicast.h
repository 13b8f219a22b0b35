// IP multicast routes.
//
//     enable_multicast(port0), enable_multicast(port1);
//     auto route = add_multicast_route(cp, {"10.0.0.1", "232.1.1.1"}, port0, {outgoing_entry(cp, port1)});
//     route.set(ipmc_node_res_t::for_us, 1);
#pragma once

#include "controlplane/gre.h"
#include "controlplane/replication.h"
#include "tables/ipmc/logical.h"

namespace fwd {

// An (S,G) pair, or without a source a prefix of groups.
struct cp_channel {
    std::optional<cp_prefix> source;
    cp_prefix group;
    u16 vrf = 0;
};

// The routes of both families are alike, and lie in one area.
using cp_multicast_route = cp_entry<HVY_TID_IPM4_ROUTE>;

// In both directions and for both families.
cp_interface& enable_multicast(cp_interface& interface, u16 mtu = 1500);

// With three counters of its own: copies forwarded, punted and filtered.
ipmc_ole_res_t outgoing_entry(control_plane& cp, const cp_interface& out);

// Into a tunnel, for packets of that type; enables multicast on the tunnel's interface and lets the copies
// leave by it.
ipmc_ole_res_t outgoing_entry(control_plane& cp, const cp_tunnel& tunnel, hvx_pkt_type type);

// A route that accepts from `in`, with five counters. Its index is also the id of its outgoing list.
cp_multicast_route add_multicast_route(control_plane& cp, const cp_channel& channel, const cp_interface& in,
                                       const std::vector<ipmc_ole_res_t>& outgoing,
                                       u32 entries_per_node = 80);

}  // namespace fwd
