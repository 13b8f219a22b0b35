// A plug-in for the host's tests: what one of the first two ports receives, the other sends.
// Its roles are "rx", which feeds "worker", and "tx"; "solo" does everything.
#pragma once

#include <functional>

#include "host/node.h"

namespace fwd {

// Called for every packet before it crosses, on the thread that runs the node "cross". The node counts
// every packet under its error "packets crossed"; its reasons, "counted by the test" (a drop's) and "punted
// by the test" (a punt's), only this counts.
extern std::function<void(vlib_node_runtime_t&, vlib_buffer_t&)> on_crossing;

}  // namespace fwd
