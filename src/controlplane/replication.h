// Chains of replication nodes.
//
//     const auto root = add_replication_chain(cp, REPNODE_L2FL_STR, bd_id, {1, 2, 0, 1});  // copies 0, 1, 3
#pragma once

#include "controlplane/control_plane.h"
#include "tables/replication/logical.h"

namespace fwd {

// A node of the client whose table that is, for the copies from `first_copy` on: at most 80 states.
hvx_repnode_st replication_node(str_numbers_en table, u32 key, std::span<const u8> states,
                                u16 first_copy = 0);

// Writes as many nodes as the states need, copy 0 first, and returns a handle of the first node.
hvx_lptr_t add_replication_chain(control_plane& cp, str_numbers_en table, u32 key,
                                 const std::vector<u8>& states, u32 per_node = 80);

}  // namespace fwd
