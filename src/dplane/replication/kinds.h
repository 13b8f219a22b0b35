// What several kinds of replication share: the meanings of an element's state, and the way back in for
// a recycled copy.
#pragma once

#include "dplane/replication/engine.h"
#include "npu/fabric.h"

namespace fwd {

// For the members of a bridge domain. State 1 is a member of no split-horizon group, states 2 and 3 are
// members of groups 1 and 2. A frame never returns to its own group; one of a higher group goes nowhere.
FWD_INLINE bool l2fld_shg_valid(env_t env, u8 shg_ingress, u8 state) {
    if (shg_ingress == 0 || (shg_ingress < 3 && state != shg_ingress + 1)) return true;
    count_drop(env, counter::l2_egress_member_copy_shg_drop);
    return false;
}

// For the legs of a point-to-multipoint tree. State 1 is a primary leg, state 2 a backup.
constexpr bool p2mp_leg_in_use(bool frr_active, u8 state) { return state == 1 || (state == 2 && frr_active); }

// For a recycled copy that has the IP multicast fabric header.
inline void resume_l3_multicast(env_t env) {
    const fabric_hdr_st& fab = received_fabric_header(env);
    env->input_ifh = fab[fab_f::mc::input_if_handle];
    env->flags.critical_priority = fab[fab_f::critical_inject];
    env->flags2.is_l3mcast = true;
}

}  // namespace fwd
