// Tail processing: work that a feature puts off until the packet has been forwarded.
//
// While any is pending the packet is kept, so forwarding sends a copy. Each pipeline ends by running its
// steps (dplane/passes), of which the last gets the packet itself.
#pragma once

#include "npu/env.h"

namespace fwd {

enum tail_proc_func_e : u32 {
    tail_proc_netflow = 1 << 0,
    tail_proc_li_rep__ipv4 = 1 << 1,
    tail_proc_li_rep__ipv6 = 1 << 2,
    tail_proc_li_rep__mpls = 1 << 3,
    tail_proc_li_rep__mpls_v6 = 1 << 4,
    tail_proc_l2_learn = 1 << 5,
    tail_proc_l2_punt_ms = 1 << 6,
    tail_proc_eoam_cfm_punt = 1 << 7,
    tail_proc_ipmc_do_all_fwd = 1 << 8,
    tail_proc_span = 1 << 9,
    tail_proc_l2snoop_punt = 1 << 10,
    tail_proc_acl_log_punt = 1 << 11,
    tail_proc_mpls_ing_p2mp = 1 << 12,
    tail_proc_nsh = 1 << 13,
    tail_proc_mvpn_pim_all = 1 << 14,
    tail_proc_ipmc_virtual_intf = 1 << 15,
    tail_proc_li_rep__l2 = 1 << 16,
    tail_proc_multipass = 1 << 30,
};

// As `next_flowlock_id`, it keeps the packet beyond the last tail step.
inline constexpr u32 flowlock_keep_packet = 0x100;

inline bool tail_pending(env_t env, u32 funcs) {
    return env->flags.tail_processing && env->tail_proc_enables & funcs;
}

inline void enable_tail_processing(env_t env, u32 funcs) {
    if (env->flags.tail_processing) {
        env->tail_proc_enables |= funcs;
        return;
    }
    env->flags.tail_processing = true;
    env->tail_proc_enables = funcs;
    env->tail_flowlock_id = env->flags.keep_gpm ? env->next_flowlock_id : 0;
    env->next_flowlock_id = 0;
    env->flags.keep_gpm = true;
}

inline void disable_tail_processing(env_t env, u32 funcs) {
    if (!env->flags.tail_processing) return;
    if (funcs == env->tail_proc_enables) {
        env->flags.tail_processing = false;
        env->next_flowlock_id = env->tail_flowlock_id;
        if (env->tail_flowlock_id == 0) env->flags.keep_gpm = false;
    }
    env->tail_proc_enables &= ~funcs;
}

}  // namespace fwd
