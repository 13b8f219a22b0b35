// Injects that have crossed the fabric. By its type, the packet goes to the egress stage of its protocol,
// is pre-routed, or was only on its way to this card's control plane and is punted.
#pragma once

#include "dplane/inject/inject.h"

namespace fwd {

void process_inject_from_fabric(env_t env, const injected_packet& packet);

}  // namespace fwd
