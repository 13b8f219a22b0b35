// Label-switched paths. A next hop has a local label, which the ingress stage gives the packet and the
// egress stage looks up:
//
//     const auto next_hop = labelled_hop(cp, cp.path(port1, neighbour), 100, {200});
//     bind_label(cp, 100, switching_leaf(cp, {next_hop}));    // 100 is swapped for 200 ...
//     cp.route("10.1.0.0/16", cp.leaf_over({next_hop}));      // ... which these packets gain
//     bind_label(cp, 500, vrf_leaf(7));                       // what 500 carries is routed in VRF 7
#pragma once

#include "controlplane/replication.h"

namespace fwd {

// With at most three labels for the neighbour, outermost first, and a pair of counters. With none, the
// neighbour gets the packet without.
nrldi_entry_st labelled_hop(control_plane& cp, const cp_path& path, u32 local_label,
                            const std::vector<u32>& output_labels);

// Writes the group of next hops, and returns a leaf that leads to it.
mpls_leaf_st switching_leaf(control_plane& cp, const std::vector<nrldi_entry_st>& hops);

mpls_leaf_st vrf_leaf(u16 vrf);

// Writes a branch for each hop, and returns the leaf of a point-to-multipoint tree. The branches are
// primary ones, unless there are `states`.
mpls_leaf_st tree_leaf(control_plane& cp, u32 label, const std::vector<nrldi_entry_st>& hops,
                       std::vector<u8> states = {}, u32 branches_per_node = 80);

// For the bottom of the stack and for any other place.
void bind_label(control_plane& cp, u32 label, const mpls_leaf_st& leaf);

}  // namespace fwd
