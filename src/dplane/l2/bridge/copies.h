// The copies of a frame that has crossed the fabric to many ports.
#pragma once

#include "dplane/family.h"
#include "dplane/replication/kinds.h"
#include "npu/family.h"

namespace fwd {

// All that a copy needs to know is in the fabric header.
struct bridged_copies {
    bool resume(env_t) const { return true; }
    bool admits(env_t env, u8 state) const {
        return l2fld_shg_valid(env, received_fabric_header(env)[fab_f::l2::shg], state);
    }
};

struct flood_copies : bridged_copies {
    static constexpr rep_feature_id_e id = REP_L2FLOOD;
    void forward(env_t env, u32 bd_id, u16 copy) const;
};

template <class Family>
struct group_copies : bridged_copies {
    static constexpr rep_feature_id_e id = dplane_family<Family>::l2_multicast_copies;
    void forward(env_t env, u32 mli, u16 copy) const;
};

}  // namespace fwd
