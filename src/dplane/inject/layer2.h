// Frames from the control plane that enter Layer 2 forwarding. The header names a bridge port or an end
// of a cross-connect by its XID. Both run the tail work.
#pragma once

#include "dplane/inject/inject.h"

namespace fwd {

// Out of that circuit, through its features.
void process_inject_l2_egress(env_t env, const injected_packet& packet);

// Into its bridge domain, as if that port had received the frame; or across a cross-connect.
void process_inject_l2(env_t env, const injected_packet& packet);

}  // namespace fwd
