// The plain label swap, beside the plain routed packet (plain.h). A packet of one label,
// on an interface with no feature for labelled packets, whose label's leaf swaps it for the label of one
// plain next hop, is forwarded in "vek-ingress" from the line to its port's output node: the TTL, the label,
// the counts of both stages, the Layer 2 header, the metadata that the port sees. The input node gives such
// a packet the normal pipeline: its racetrack takes only stacks of two labels or more.
//
// Each fact that makes it plain is a predicate of the full path, and each effect a body of it. Any other
// packet takes both stage nodes from its start.
#pragma once

#include "vek/stage.h"

namespace fwd {

// The hardware index of the port's output node, if the packet just started, in one buffer, is a plain swap
// and has been forwarded; else not_forwarded, and nothing has been done that forwarding or the agent can see.
u32 forward_plain_swap(env_t env, vlib_buffer_t& buffer);

}  // namespace fwd
