// The plain cross-connect in one pass, beside the plain routed packet's (one_pass.h). A frame of the
// racetrack pipeline of an attachment circuit whose other end is a plain circuit of this card, with no
// feature, is forwarded in "vek-ingress" from the line to its port's output node: the counts of both
// circuits and the queue, the metadata that the port sees. The frame leaves as it came.
//
// Each fact that makes it plain is a predicate of the full path, and each effect a body of it. Any other
// frame takes both stage nodes from its start, with nothing done to it.
#pragma once

#include "vek/stage.h"

namespace fwd {

// The hardware index of the port's output node, if the frame just started is a plain cross-connect and has
// been forwarded; else nothing has been done that forwarding or the agent can see.
std::optional<u32> forward_plain_cross_connect(env_t env, vlib_buffer_t& buffer);

}  // namespace fwd
