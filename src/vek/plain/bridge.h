// The plain bridged frame, beside the plain cross-connect (circuit.h). A unicast frame of
// the racetrack pipeline of a bridge domain's circuit, whose source the table knows fresh on that port and
// whose destination lies behind a plain circuit of this card, is forwarded in "vek-ingress" from the line to
// its port's output node: the counts of both circuits and the queue, the metadata that the port sees. The
// frame leaves as it came.
//
// Learning is the one state that frames share: a frame whose source is to be learnt, moved or refreshed
// takes the full way, and so does one to an address that is unknown, filtered, the router's own, outdated or
// behind a pseudowire, a bundle or a tunnel; and one that snooping, the spanning tree or a split horizon
// would look at. Each fact that makes it plain is a predicate of the full path, and each effect a body of it.
// Any other frame takes both stage nodes from its start.
#pragma once

#include "vek/stage.h"

namespace fwd {

// The hardware index of the port's output node, if the frame just started, in one buffer, is plainly bridged
// and has been forwarded; else not_forwarded, and nothing has been done that forwarding or the agent can see.
u32 forward_plain_bridged(env_t env, vlib_buffer_t& buffer);

}  // namespace fwd
