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

// The pipelines, each of which has its own choice of tail steps.
enum class pipeline : u8 {
    ipv4_ing,
    ipv6_ing,
    mpls_ing,
    ipm4_ing,
    ipm6_ing,
    vpls_ing,
    vpws_ing,
    l2_ctrl_ing,
    inject_ing,
    gre_v4_encap_ing,
    gre_v6_encap_ing,
    gre_decap_ipv4_inner_ing,
    gre_decap_ipv6_inner_ing,
    gre_decap_mpls_inner_ing,
    ipv4_egr,
    ipv6_egr,
    mpls_egr,
    gre_v4_encap_egr,
    gre_v6_encap_egr,
    ip_nhindex_egr,
    ipm4_egr,
    ipm6_egr,
    mvpn_egr,
    l2m4_egr,
    l2m6_egr,
    p2mp_egr,
    vpls_egr,
    vpws_egr,
    inject_egr,
};

// Runs the steps of `which` that are pending (dplane/passes/tail.cpp).
void run_tail_steps(env_t env, pipeline which);

// The last act of every pipeline, however it ended.
FWD_INLINE void do_tail_processing(env_t env, pipeline which) {
    if (env->flags.tail_processing) [[unlikely]]
        run_tail_steps(env, which);
}

}  // namespace fwd
