// Layer 2 drops that are charged to a circuit or a pseudowire as well as to their counter.
#pragma once

#include "npu/drop.h"

namespace fwd {

// Charges the packet, as it was received, to what `l2_ing_origin` names. Only a circuit and a pseudowire
// can be charged.
FWD_COLD packet_disposed ing_l2_if_drop_with_stats(env_t env, counter why);

// Charges `l2_frame_len` bytes to the circuit of `egr_uidb`. The second form leaves the frame to its caller.
FWD_COLD packet_disposed egr_l2_if_drop_with_stats(env_t env, counter why);
FWD_COLD void egr_l2_if_count_drop(env_t env, counter why);

// For a drop that has been counted elsewhere.
void charge_egress_drop(env_t env);

}  // namespace fwd
