// The features of a packet to a group at ingress, in their order at each call point. They see the header at
// `network_start`, and the interface in `ing_uidb`.
#pragma once

#include "npu/family.h"

namespace fwd {

template <class Family>
struct ipmc_ing_features {
    // The interface takes the packet; whether it has a route is not yet known.
    FWD_INLINE static feature_rc_e call_1(env_t) { return FEATURE_RC_SUCCESS; }

    // It has a route and its hash, and the interface's extensions are read.
    FWD_INLINE static feature_rc_e call_2(env_t) { return FEATURE_RC_SUCCESS; }

    // It is ours to forward, and its TTL is spent.
    FWD_INLINE static feature_rc_e call_3_4(env_t, bool /*is_bvi*/) { return FEATURE_RC_SUCCESS; }
};

}  // namespace fwd
