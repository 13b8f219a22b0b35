// Flooding into the pseudowires of a bridge domain whose own paths lead through a BVI. The egress stage
// cannot bridge the labelled frame again, so these copies are made at ingress, in a pass of their own.
#pragma once

#include "dplane/replication/kinds.h"

namespace fwd {

void bvi_l2_flood_pwoirb_second_pass_processing(env_t env);

struct pwoirb_copies {
    static constexpr rep_feature_id_e id = REP_PWOIRB;
    u32 sxid;
    u32 hash;
    internal_qos_info_st internal_qos_info;
    u16 l2_frame_len;
    u8 l2_hdr_len;
    u8 ing_shg;

    bool resume(env_t env) const;
    bool admits(env_t env, u8 state) const { return l2fld_shg_valid(env, ing_shg, state); }
    void forward(env_t env, u32 bd_id, u16 copy) const;
};

}  // namespace fwd
