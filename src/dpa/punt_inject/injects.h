// Receives injects from the channels, the most urgent first and no faster than a gigabit a second, and
// gathers them into batches for the packet graph (handoff.h).
#pragma once

#include "host/node.h"

namespace fwd {

// False if the rate limit cannot be set up.
bool dpa_init_inject_policer();

// One pass of the agent's input node. Returns how many packets it brought into the graph.
u32 dpa_receive_injects(vlib_node_runtime_t& node);

}  // namespace fwd
