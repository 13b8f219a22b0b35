// Point-to-multipoint trees at egress: every branch on this card gets a copy with its own label, and local
// receivers get the IP packet within.
#pragma once

#include "dplane/mpls/labels.h"
#include "dplane/replication/kinds.h"

namespace fwd {

// For a packet with the labels of a tree behind its multicast fabric header. It is left kept.
void mpls_egr_p2mp(env_t env);

// The copies of such a packet.
struct p2mp_copies {
    static constexpr rep_feature_id_e id = REP_P2MP;
    u32 frr_active;

    bool resume(env_t env) const {
        resume_l3_multicast(env);
        return true;
    }
    bool admits(env_view, u8 state) const { return p2mp_leg_in_use(frr_active, state); }
    void forward(env_t env, u32 label, u16 copy) const;
};

// The copies of a frame that a bridge domain floods along a tree. Its label takes up the last bytes of its
// Layer 2 fabric header.
struct p2mp_vpls_copies {
    static constexpr rep_feature_id_e id = REP_P2MP_VPLS;
    u32 frr_active;

    bool resume(env_t) const { return true; }
    bool admits(env_view, u8 state) const { return p2mp_leg_in_use(frr_active, state); }
    void forward(env_t env, u32 label, u16 copy) const;
};

}  // namespace fwd
