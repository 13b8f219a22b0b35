// The part of the scheduling hierarchy that one policy describes: at most one vport, then subports, each
// followed by its queues. Both calls log what is wrong and return whether all went well.
#pragma once

#include "protocol/qos.h"

namespace fwd {

inline constexpr u32 max_tm_nodes = 32;

// Checks the list as a whole before it applies any of it.
bool dpa_tm_node_cfg(std::span<const log_tm_node_cfg_t> nodes);

// Removes all that it can, whatever else in the list fails. Queues go with their subport.
bool dpa_tm_node_decfg(std::span<const log_tm_node_cfg_t> nodes);

}  // namespace fwd
