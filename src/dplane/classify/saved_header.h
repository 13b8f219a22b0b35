// The front of a received frame, put aside for the tail steps that show the frame as it came: forwarding
// may have rewritten it by then.
#pragma once

#include "npu/env.h"

namespace fwd {

// Saves `length` bytes, as far as the packet and `packet_save_area` have them, unless so many are saved
// already. If `top_label` lies among them, it is saved as it was received.
void pkt_ing_save_hdr(env_t env, u32 length, const mpls_hdr_st* top_label = nullptr);

}  // namespace fwd
