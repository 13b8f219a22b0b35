// MAC accounting: routed traffic is counted for the neighbour's address on the port. An address has two
// pairs, for what came from it and what went to it; one that the control plane has not named counts as a
// miss.
#pragma once

#include "npu/env.h"

namespace fwd {

enum mac_acc_pair_e : u32 { MAC_ACC_RECEIVED, MAC_ACC_SENT };

void mac_acc_smac_lookup(env_t env);
void mac_acc_dmac_lookup(env_t env, const mac_addr_t& destination);

// For the frame at `pkt_start`, once `ing_port` is read.
FWD_INLINE void ingress_mac_accounting(env_t env) {
    if (env->baf[baf_f::port_bits_ext] && env->ing_port[ingress_port_st::ingress_mac_accounting])
        mac_acc_smac_lookup(env);
}

// For a frame of `l2_frame_len` bytes that is about to leave by `egr_port`.
FWD_INLINE void egress_mac_accounting(env_t env, const txadj_fields_st& adjacency) {
    if (env->egr_port[egress_port_st::egr_mac_acc] && !env->flags.skip_xmit) [[unlikely]]
        mac_acc_dmac_lookup(env, adjacency[txadj_f::dest_mac]);
}

}  // namespace fwd
