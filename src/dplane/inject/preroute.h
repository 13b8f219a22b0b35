// Packets that the control plane has routed itself. They come across the fabric with a feature header that
// names a next hop for the IP egress stage, or has them framed here and sent out of an interface.
#pragma once

#include "dplane/inject/inject.h"

namespace fwd {

void process_preroute(env_t env, const injected_packet& packet);

}  // namespace fwd
