// The second half of MPLS egress: from a final label stack and the transmit adjacency in `tx_adj` to a frame
// on the line. It checks the adjacency, the MTU and the interface, runs the features, counts, and writes
// the Layer 2 header.
//
// With `skip_xmit` nothing is sent: the header stays at the start of `packet_rewrite`, `l2_hdr_len` bytes
// of it, and the further pass that the caller or a tunnel adjacency has described is armed.
#pragma once

#include "dplane/egress_pass.h"
#include "npu/env.h"

namespace fwd {

// A frame sent by `adjacency`, of `length` from its top label, on the pairs of the adjacency and of the
// interface in `egr_uidb`.
FWD_INLINE void count_mpls_sent(env_t env, const txadj_fields_st& adjacency, u32 length) {
    count_pair(env, adjacency[txadj_f::adj_stats_index], length);
    count_pair(env, env->egr_uidb[uidb_egr_st::stats_p], env->l2_frame_len);
}

// `length` counts from `top`. A punt hands over the packet as it stands; or, given `received`, from the
// place where it had the labels of `orig_l3_encaps`. The packet is finished on return, but for its tail
// processing.
void mpls_egr_part2(env_t env, egr_pass pass, mpls_hdr_st& top, u32 length, mpls_hdr_st* received = nullptr);

}  // namespace fwd
