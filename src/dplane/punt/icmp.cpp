#include "dplane/ingress_drop.h"
#include "dplane/punt/ip.h"

namespace fwd {

namespace {

constexpr egr_punt_row bad_output_interface{PUNT_FOR_ICMP, PUNT_FOR_ICMPV6, PUNT_INVALID,
                                            NF_DROP_REASON_BAD_OUTPUT_IF};

packet_disposed drop_at_egress(env_t env, counter why, u32 stats_ptr, u32 ip_length) {
    count_pair(env, stats_ptr + STATS_IF_DROP_OUTPUT_CNT, ip_length);
    return drop_packet(env, why, NF_DROP_REASON_BAD_OUTPUT_IF);
}

}  // namespace

template <class Header>
packet_disposed punt_icmp_check_ing(env_t env, Header& ip, nfpkt_drop_reason_e reason, counter why,
                                    ip_pass pass) {
    using Family = family_of<Header>;
    if (env->inject_flags.injected_pkt) return drop_packet(env, why);

    // The core interface of a VPN need not run IPv6, so it has no say over the errors of its customers.
    const bool from_vpn = Family::is_v6 && env->flags.mpls_to_ip && !env->flags.mpls_expnull_eos;
    if (!get_icmp_punt_flag<Family>(env) && !from_vpn) return l3_ing_drop(env, why, reason);

    if (why == Family::ingress_null_route)
        return punt_process_ip_ing(env, ip, {PUNT_IPV4_ADJ_NULL_RTE, PUNT_IPV6_ADJ_NULL_RTE, reason}, pass);
    return punt_process_ip_ing(env, ip, {PUNT_FOR_ICMP, PUNT_FOR_ICMPV6, reason}, pass);
}
template packet_disposed punt_icmp_check_ing(env_t, ipv4_hdr_st&, nfpkt_drop_reason_e, counter, ip_pass);
template packet_disposed punt_icmp_check_ing(env_t, ipv6_hdr_st&, nfpkt_drop_reason_e, counter, ip_pass);

template <class Header>
packet_disposed punt_icmp_check_egr(env_t env, Header& ip, counter why, bool icmp_punt_enabled,
                                    u32 stats_ptr) {
    if (!icmp_punt_enabled) return drop_at_egress(env, why, stats_ptr, ip.packet_length());
    return punt_process_ip_egr(env, ip, bad_output_interface);
}
template packet_disposed punt_icmp_check_egr(env_t, ipv4_hdr_st&, counter, bool, u32);
template packet_disposed punt_icmp_check_egr(env_t, ipv6_hdr_st&, counter, bool, u32);

template <class Header>
packet_disposed punt_icmp_ipmc_check_egr(env_t env, const Header& ip) {
    using Family = family_of<Header>;
    if (!env->egr_uidb[Family::egr::icmp_punt_en])
        return drop_at_egress(env, Family::egress_uidb_down, env->egr_uidb[uidb_egr_st::stats_p],
                              ip.packet_length());

    bad_output_interface.fate.record(env);
    punt_fields_st fields = multicast_egress_fill(env, Family::icmp_punt, Family::punt_packet_type);
    fields.output_ifh = 0;
    return punt_packet(env, fields);
}
template packet_disposed punt_icmp_ipmc_check_egr(env_t, const ipv4_hdr_st&);
template packet_disposed punt_icmp_ipmc_check_egr(env_t, const ipv6_hdr_st&);

}  // namespace fwd
