// The punts of IPv4 and IPv6 unicast, and the choice between an ICMP error and a silent drop. A cause is a
// row; the header's type chooses the family:
//
//     return punt_process_ip_ing(env, ip, ing_punt::ttl_one);
//
// At ingress `ing_uidb`, `l3_raw_hash` and `orig_ttl_or_hlim` must be the packet's, and the control plane
// gets the frame with the TTL that it came with. The punts that may turn out to be for one of the router's
// own protocols are in lpts/for_us.h.
#pragma once

#include "dplane/punt/fill.h"

namespace fwd {

struct ing_punt_row {
    hvx_punt_reason ipv4, ipv6;
    flow_fate fate;
    bool names_subscriber = false;  // IPv4 only
};

struct egr_punt_row {
    hvx_punt_reason ipv4, ipv6;
    hvx_punt_reason labelled;  // of a packet that came as MPLS, if it differs
    flow_fate fate;
    bool names_abf = false;  // a policy's next hop goes along as feature header
};

// clang-format off
namespace ing_punt {
inline constexpr ing_punt_row
    ttl_one            {PUNT_TTL_EXCEEDED, PUNT_IPV6_TTL_ERROR,      NF_DROP_REASON_BAD_TTL},
    rx_adj_rx_punt     {PUNT_IPV4_RX_ADJ,  PUNT_IPV6_RX_ADJ,         NF_CONSUME_REASON_PUNT_ADJACENCY, true},
    rx_adj_rp_destined {PUNT_RP,           PUNT_RP,                  NF_CONSUME_REASON_PUNT_ADJACENCY},
    ll_sip             {PUNT_INVALID,      PUNT_IPV6_SRC_LINK_LOCAL, NF_CONSUME_REASON_UNKNOWN},
    rte_eh             {PUNT_INVALID,      PUNT_IPV6_ROUT_HEAD,      NF_CONSUME_REASON_FOR_US};
}

namespace egr_punt {
inline constexpr egr_punt_row
    ttl_one        {PUNT_TTL_EXCEEDED, PUNT_IPV6_TTL_ERROR, PUNT_INVALID,          NF_DROP_REASON_BAD_TTL},
    tx_adj_tx_punt {PUNT_IPV4_TX_ADJ,  PUNT_IPV6_TX_ADJ,    PUNT_MPLS_TX_ADJ,      NF_CONSUME_REASON_PUNT_ADJACENCY, true},
    fragment       {PUNT_FRAG_NEEDED,  PUNT_IPV6_TOO_BIG,   PUNT_MPLS_FRAG_NEEDED, NF_DROP_REASON_FRAG_N_DF, true};
}
// clang-format on

template <class Header>
FWD_COLD packet_disposed punt_process_ip_ing(env_t env, Header& ip, const ing_punt_row& cause,
                                             ip_pass pass = ip_pass::first);

// The punt starts at `ip`; that of a packet disposed from MPLS at its labels, with `orig_ttl_or_hlim`.
template <class Header>
FWD_COLD packet_disposed punt_process_ip_egr(env_t env, Header& ip, const egr_punt_row& cause);

// For a packet whose lookup at egress has found an address of the router. IPv6 reports `output_ifh`.
template <class Header>
FWD_COLD packet_disposed punt_process_ip_egr_forus(env_t env, const Header& ip);

// A fragment of a GRE packet for the router, which only the control plane can reassemble.
FWD_COLD packet_disposed punt_process_gre_v4_decap_ing_fragment(env_t env, ipv4_hdr_st& ip);

// ---- Drops that deserve an ICMP error. If the interface allows one, the packet is punted for the control
// plane to build it; if not, it is dropped under `why` and charged to the interface.

template <class Family>
bool get_icmp_punt_flag(env_t env) {
    const bool as_ipv6 = Family::is_v6 && !env->flags.mpls_to_ip;
    return as_ipv6 ? env->ing_uidb[ing_l3_f::ipv6::icmp_punt_en]
                   : env->ing_uidb[ing_l3_f::ipv4::icmp_punt_en];
}

template <class Header>
FWD_COLD packet_disposed punt_icmp_check_ing(env_t env, Header& ip, nfpkt_drop_reason_e reason, counter why,
                                             ip_pass pass = ip_pass::first);

// `stats_ptr` is the `stats_p` of the outgoing interface.
template <class Header>
FWD_COLD packet_disposed punt_icmp_check_egr(env_t env, Header& ip, counter why, bool icmp_punt_enabled,
                                             u32 stats_ptr);

// For a multicast copy whose interface, in `egr_uidb`, is down.
template <class Header>
FWD_COLD packet_disposed punt_icmp_ipmc_check_egr(env_t env, const Header& ip);

}  // namespace fwd
