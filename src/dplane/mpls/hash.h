// The flow hash of a labelled packet: that of its entropy label, else of the IP packet under its labels,
// else of the labels themselves.
#pragma once

#include "npu/env.h"

namespace fwd {

// A stack whose entropy label is malformed sets `entropy_label_invalid`. What lies past the end of the
// packet counts as zero.
u32 hash_lb_mpls(env_t env, const u8* stack, u32 if_handle, u32 router_id);

}  // namespace fwd
