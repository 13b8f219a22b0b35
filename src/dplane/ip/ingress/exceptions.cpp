// What becomes of a packet that the chain does not forward.
#include <optional>

#include "dplane/ingress_drop.h"
#include "dplane/ip/ingress/chain.h"
#include "dplane/punt/ip.h"
#include "dplane/punt/mpls.h"

namespace fwd {

namespace {

// An IP packet's sender may be told, and otherwise the packet is dropped and counted.
struct unreachable {
    nfpkt_drop_reason_e reason;
    counter ipv4, ipv6, mpls;
};

// Empty for a packet that the control plane wants.
constexpr std::optional<unreachable> unreachable_for(ing_fwd_punt why) {
    using enum counter;
    constexpr auto adjacency = NF_DROP_REASON_DROP_ADJACENCY, unroutable = NF_DROP_REASON_UNROUTABLE;
    switch (why) {
    case ing_fwd_punt::null_adjacency:
        return {{adjacency, ipv4_ingress_null_route, ipv6_ingress_null_route, mpls_ingress_null_route}};
    case ing_fwd_punt::rx_drop:
        return {{adjacency, ipv4_receive_adjacency, ipv6_receive_adjacency, mpls_receive_adjacency}};
    case ing_fwd_punt::no_rx_adj:
        return {{unroutable, ipv4_nrldi_lookup_resulted_in_no_rx_adj_lookup,
                 ipv6_nrldi_lookup_resulted_in_no_rx_adj_lookup,
                 mpls_nrldi_lookup_resulted_in_no_rx_adj_lookup}};
    case ing_fwd_punt::bkup_tx_adj_drop:
        return {{adjacency, ipv4_collapsed_transmit_adjacency_drop, ipv6_collapsed_transmit_adjacency_drop,
                 mpls_collapsed_transmit_adjacency_drop}};
    case ing_fwd_punt::collapsed_drop:
        return {{adjacency, ipv4_collapsed_nrldi_drop, ipv6_collapsed_nrldi_drop, mpls_collapsed_nrldi_drop}};
    case ing_fwd_punt::te_nh_incomplete:
        return {{unroutable, te_next_hop_adjacency_incomplete, te_next_hop_adjacency_incomplete,
                 te_next_hop_adjacency_incomplete}};
    default: return {};
    }
}

// An IP leaf and a receive adjacency say the same things in different places.
template <class Entry>
ing_fwd_punt exception_of(const Entry& entry) {
    return entry[Entry::rx_punt]       ? ing_fwd_punt::rx_punt
           : entry[Entry::rx_drop]     ? ing_fwd_punt::rx_drop
           : entry[Entry::rp_destined] ? ing_fwd_punt::rp_destined
                                       : ing_fwd_punt::null_adjacency;
}

func_rc_e ask_for_punt(ing_chain chain, ing_fwd_punt why) {
    if (chain.thread.intercept) return drop_packet_no_counter(chain.env);
    if (chain.thread.vpws_span && why != ing_fwd_punt::bkup_tx_adj_drop)
        return drop_packet(chain.env, counter::pwhe_encap_not_supported);
    chain.env->ing_fwd_punt_bits = why;
    return RC_PKT_PUNT;
}

template <class Family>
packet_disposed punt_ip(ing_chain chain, ing_fwd_punt why) {
    const env_t env = chain.env;
    auto& ip = header_at<typename Family::header>(env->ing_l3_hdr);
    const bool by_adjacency = why <= ing_fwd_punt::rx_drop;
    const ip_pass pass = chain.thread.pass2 && by_adjacency ? ip_pass::second : ip_pass::first;
    if (const auto lost = unreachable_for(why))
        return punt_icmp_check_ing(env, ip, lost->reason, by_family<Family>(lost->ipv4, lost->ipv6), pass);
    return punt_process_ip_ing(
        env, ip, why == ing_fwd_punt::rx_punt ? ing_punt::rx_adj_rx_punt : ing_punt::rx_adj_rp_destined,
        pass);
}

}  // namespace

func_rc_e l3_ing_exception(ing_chain chain, ing_fwd_punt why) {
    const auto lost = unreachable_for(why);
    if (!chain.thread.mpls || !lost) return ask_for_punt(chain, why);

    // No one can be told of a labelled packet.
    if (why != ing_fwd_punt::te_nh_incomplete) record_netflow_drop_reason(chain.env, lost->reason);
    chain.env->ing_fwd_drop_stat = lost->mpls;
    return RC_PKT_DROP;
}

func_rc_e l3_ing_process_l3_ufib_exceptions(ing_chain chain) {
    return ask_for_punt(chain, exception_of(*chain.env->dst_leaf));
}

func_rc_e l3_ing_process_rx_adj_bf_a_exceptions(ing_chain chain) {
    return l3_ing_exception(chain, exception_of(chain.env->rx_adj));
}

func_rc_e l3_ing_process_punt_drop(ing_chain chain, func_rc_e rc) {
    if (rc == RC_PKT_DROP) return l3_ing_drop(chain.env, chain.env->ing_fwd_drop_stat);
    if (rc != RC_PKT_PUNT) return rc;

    const ing_fwd_punt why = chain.env->ing_fwd_punt_bits;
    if (chain.thread.ipv4) return punt_ip<ipv4_family>(chain, why);
    if (chain.thread.ipv6) return punt_ip<ipv6_family>(chain, why);
    if (!chain.thread.mpls || unreachable_for(why))
        return drop_packet(chain.env, counter::invalid_forwarding_punt_bits_set);
    return punt_process_mpls_ing(
        chain.env, header_at<mpls_hdr_st>(chain.env->ing_l3_hdr),
        why == ing_fwd_punt::rx_punt ? mpls_punt::rx_adj_rx_punt : mpls_punt::rx_adj_rp_destined);
}

}  // namespace fwd
