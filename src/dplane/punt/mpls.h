// The punts of labelled packets. At ingress a cause is a row, and the control plane gets the frame with
// the top label that it came with:
//
//     return punt_process_mpls_ing(env, top, mpls_punt::router_alert);
#pragma once

#include "dplane/punt/fill.h"

namespace fwd {

struct mpls_punt_row {
    // Which interface and VRF are reported.
    enum source_e : u8 {
        interface,        // the receiving one's
        unless_injected,  // none, and its own VRF, for an injected packet
        layer3_only,      // none on a Layer 2 interface
        or_circuit,       // `input_ifh` on a Layer 2 interface
        or_drop,          // on a Layer 2 interface the packet is dropped instead
    };
    // How long the top label stays as it was received, in a packet that is being kept.
    enum label_e : u8 { for_the_punt, from_now_on, for_good };

    hvx_punt_reason reason;
    flow_fate fate;
    source_e source = interface;
    label_e label = for_the_punt;
    PUNT_FEATURES_comb_e feature = PUNT_NO_FEATURES;
};

// clang-format off
namespace mpls_punt {
using enum mpls_punt_row::source_e;
using enum mpls_punt_row::label_e;
inline constexpr mpls_punt_row
    ttl_one            {PUNT_MPLS_TTL_EXCEEDED, NF_DROP_REASON_BAD_TTL,           unless_injected, for_good},
    tp_ttl_one         {PUNT_MPLS_TTL_EXCEEDED, NF_DROP_REASON_BAD_TTL,           interface,       for_good},
    rx_adj_rp_destined {PUNT_RP,                NF_CONSUME_REASON_PUNT_ADJACENCY, or_circuit},
    rx_adj_rx_punt     {PUNT_MPLS_RX_ADJ,       NF_CONSUME_REASON_PUNT_ADJACENCY, or_drop},
    oam                {PUNT_FOR_ICMP,          NF_CONSUME_REASON_FOR_US,         layer3_only},
    gal                {PUNT_MPLS_FIB_PUNT,     NF_CONSUME_REASON_UNKNOWN},
    router_alert       {PUNT_MPLS_FIB_PUNT,     NF_CONSUME_REASON_UNKNOWN},
    ach_bfd            {PUNT_MPLS_TP_BFD,       NF_CONSUME_REASON_UNKNOWN},
    pm                 {PUNT_MPLS_PM_DM,        NF_CONSUME_REASON_UNKNOWN,        interface,       for_the_punt,
                        PUNT_MPLS_PM_RX_APPEND_TIMESTAMP},
    for_us             {PUNT_MPLS_FOR_US,       NF_CONSUME_REASON_FOR_US,         interface,       for_good},
    pw_vccv            {PUNT_VCCV_PKT,          NF_CONSUME_REASON_UNKNOWN,        interface,       for_good},
    ing_forus          {PUNT_UNKNOWN_IFIB,      NF_CONSUME_REASON_FOR_US,         layer3_only,     from_now_on};
}
// clang-format on

FWD_COLD packet_disposed punt_process_mpls_ing(env_t env, mpls_hdr_st& top, const mpls_punt_row& cause,
                                               u8 subreason = 0);

// A ping along a tree, once the packet has been passed on.
inline packet_disposed punt_process_mpls_ing_oam(env_t env) {
    return punt_process_mpls_ing(env, header_at<mpls_hdr_st>(env->network_start), mpls_punt::oam);
}

// Puts the top label back for good: no later step does so again.
inline void mpls_ing_restore_hdr(env_t env, mpls_hdr_st& top) {
    if (env->flags.orig_mpls_hdr_valid) top = env->mpls.orig_mpls_hdr;
    env->flags.orig_mpls_hdr_valid = false;
}

// An IPv4 packet for the router out of a pseudowire head-end.
FWD_COLD packet_disposed punt_process_pwhe_decap_ing_forus(env_t env, ipv4_hdr_st& ip);

// At egress the punt starts with the labels that `orig_l3_encaps` has saved.
FWD_COLD packet_disposed punt_process_mpls_egr_tx_adj_tx_punt(env_t env);
FWD_COLD packet_disposed punt_process_mpls_egr_mtu_exceeded(env_t env);

}  // namespace fwd
