// Ethernet data-plane loopback: on an interface with `edpl_en`, a frame that matches the router's one
// classifier goes back to its sender, out of the port on which it came. Any other goes on.
#pragma once

#include "npu/env.h"

namespace fwd {

// For a routed packet, whose TTL as received has been noted, and for a circuit's frame.
template <class Family>
feature_rc_e ip_ing_edpl(env_t env);
feature_rc_e l2_ing_edpl(env_t env);

}  // namespace fwd
