// The axes along which forwarding code varies, as template arguments.
//
//     template <class Family>
//     void step(env_t env, typename Family::header& ip) {
//         if (env->ing_uidb[Family::ing::acl_en]) ...
//         drop_packet(env, by_family<Family>(counter::ipv4_disabled_in_uidb,
//         counter::ipv6_disabled_in_uidb));
//     }
#pragma once

#include "lookup/fib.h"
#include "npu/env.h"
#include "wire/ethernet.h"

namespace fwd {

struct ipv4_family {
    static constexpr bool is_v6 = false;
    using header = ipv4_hdr_st;
    using address = ipv4_addr_t;
    using ing = ing_l3_f::ipv4;  // the family's fields of the interface records
    using egr = egr_l3_f::ipv4;
    static constexpr auto enabled = baf_f::mark_l3::ipv4_en;
    static constexpr auto is_mcast = baf_f::v4::is_mcast;
    static constexpr bufhdr_l3_type_e l3_type = bufhdr_l3_type_ipv4_e;
    static constexpr ether_type_e ether_type = ETHERTYPE_IPV4;
    static constexpr ppp_protocol_e ppp_protocol = PPP_IPV4;
    static constexpr ip_protocol_e as_payload = IP_PROTO_IPV4;
    static constexpr nph_type_e nph_unicast = NPH_IPV4_UNICAST;
    static constexpr plu_table_id_e unicast_table = IPV4_VPN_TABLE_ID;
    static constexpr plu_table_id_e multicast_table = IPV4_MCAST_VPN_TABLE_ID;
};

struct ipv6_family {
    static constexpr bool is_v6 = true;
    using header = ipv6_hdr_st;
    using address = ipv6_addr_t;
    using ing = ing_l3_f::ipv6;
    using egr = egr_l3_f::ipv6;
    static constexpr auto enabled = baf_f::mark_l3::ipv6_en;
    static constexpr auto is_mcast = baf_f::v6::dip_is_multicast;
    static constexpr bufhdr_l3_type_e l3_type = bufhdr_l3_type_ipv6_e;
    static constexpr ether_type_e ether_type = ETHERTYPE_IPV6;
    static constexpr ppp_protocol_e ppp_protocol = PPP_IPV6;
    static constexpr ip_protocol_e as_payload = IP_PROTO_IPV6;
    static constexpr nph_type_e nph_unicast = NPH_IPV6_UNICAST;
    static constexpr plu_table_id_e unicast_table = IPV6_VPN_TABLE_ID;
    static constexpr plu_table_id_e multicast_table = IPV6_MCAST_VPN_TABLE_ID;
};

constexpr bufhdr_l3_type_e l3_type_of(u16 ether_type) {
    return ether_type == ETHERTYPE_IPV4   ? bufhdr_l3_type_ipv4_e
           : ether_type == ETHERTYPE_IPV6 ? bufhdr_l3_type_ipv6_e
           : ether_type == ETHERTYPE_MPLS ? bufhdr_l3_type_mpls_e
                                          : bufhdr_l3_type_other_e;
}

// The family of a header type.
template <class Header>
using family_of =
    std::conditional_t<std::is_same_v<std::remove_cvref_t<Header>, ipv6_hdr_st>, ipv6_family, ipv4_family>;

// The one of two counters, reasons or fields that is the family's.
template <class Family>
FWD_INLINE constexpr auto by_family(auto for_ipv4, auto for_ipv6) {
    if constexpr (Family::is_v6)
        return for_ipv6;
    else
        return for_ipv4;
}

// The IP header at `network_start`.
template <class Family>
FWD_INLINE typename Family::header& ip_header(env_t env) {
    return header_at<typename Family::header>(env->network_start);
}

enum class stage : u8 { ing, egr };

}  // namespace fwd
