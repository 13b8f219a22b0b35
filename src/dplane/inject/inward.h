// Packets that the control plane wants routed as if they had been received in a VRF. They have no
// interface, so they meet no feature, and the router that sends them is not a hop.
#pragma once

#include "dplane/inject/inject.h"

namespace fwd {

// For a packet of any protocol, which follows the header directly.
void process_inject_ipv4_inward(env_t env, punt_hdr_st& header);

}  // namespace fwd
