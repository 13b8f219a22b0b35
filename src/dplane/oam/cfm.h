// Ethernet OAM: the frames of connectivity fault management at either end of a Layer 2 interface. At
// ingress a frame is punted, forwarded, forwarded with a copy, or absorbed by the continuity-check offload,
// which reports only what changed in a peer's session. At egress its maintenance level decides whether it
// passes through the interface or is the interface's own.
#pragma once

#include "npu/env.h"

namespace fwd {

// The checksum by which the offload notices a change in a peer's continuity checks. `ccm` holds at least
// the 58 bytes that it covers. Only ever compared with another value of its own.
u16 get_ccm_checksum(const u8* ccm);

// The punts that were left for the tail, of a frame that has also been forwarded.
void punt_cfm_tail_ing(env_t env);
void punt_cfm_tail_egr(env_t env);

}  // namespace fwd
