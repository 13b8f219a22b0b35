// Lawful intercept. An IP packet is matched against the router's one classifier of its family, and a frame is
// taken for its circuit's sake. The tail step wraps what was received in UDP, and routes that in the default
// VRF to the mediation device. The packet itself is never touched.
#pragma once

#include "npu/tail.h"

namespace fwd {

// ---- IP, if `ing_port` has intercept on for the family

// For the packet at `network_start`, whose TTL as received has been noted; and for one under the label `top`.
template <class Family>
void li_tcam_lookup(env_t env);
void li_tcam_lookup__mpls(env_t env, const mpls_hdr_st& top);

void li_arm_copy(env_t env);

// Once the packet is known to have a route.
FWD_INLINE void li_set_pkt_li_flag(env_t env) {
    if (env->flags.li_matched) [[unlikely]]
        li_arm_copy(env);
}

// ---- Frames, if the extension of the circuit's record says so

void l2_ing_li(env_t env);
void l2_egr_li(env_t env);

// ---- The tail steps

void handle_li_ip_replication(env_t env);
void handle_li_l2_replication(env_t env);

// A tap's counters are two pairs: the packets that its policer refused, then those that it copied.
enum li_stats_pair_e : u32 { LI_STATS_POLICED, LI_STATS_COPIED };

// Intercept counts packets in the first word of a pair.
inline void li_count(env_t env, u32 stats_ptr) {
    if (stats_ptr < env->stats.dual.size()) env->stats.dual[stats_ptr].byte_count += 1;
}

}  // namespace fwd
