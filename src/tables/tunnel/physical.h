// GRE and IP-in-IP tunnels, and VXLAN segments.
#pragma once

#include "tables/table.h"

namespace fwd {

// The addresses of a tunnel over IPv6, for which its adjacency has no room.
struct gre_encap_entry_type : record<gre_encap_entry_type, 32> {
    BYTES(ipv6_src_addr, 0, 16);
    BYTES(ipv6_dst_addr, 16, 16);
};

// Finds the tunnel that a received packet belongs to.
struct gre_qual_key_st : record<gre_qual_key_st, 40> {
    struct ipv4 {
        FIELD_BE(source_ip, 0, 0, 32);
        FIELD_BE(dest_ip, 16, 0, 32);
    };
    struct ipv6 {
        BYTES(source_ip, 0, 16);
        BYTES(dest_ip, 16, 16);
    };
    FIELD_BE(gre_key, 32, 0, 32);
    FIELD(vrf_id, 36, 0, 16);
    FIELD(gre_feature, 38, 0, 8);  // 1 over IPv6
};

struct gre_qual_st : record<gre_qual_st, 8> {
    FIELD(valid_bit, 3, 0, 1);
    FIELD(match_bit, 3, 4, 1);
    FIELD(proto_state, 3, 5, 1);
    FIELD(ka_rx_enabled, 3, 6, 1);
    FIELD(ipinip_adj, 3, 7, 1);
    FIELD(gre_uidb_index, 6, 0, 16);
};

// Finds the entry of GRE_ENCAP_STR for a tunnel interface and a payload.
struct gre_ifh_proto_2_index_key_st : record<gre_ifh_proto_2_index_key_st, 8> {
    static constexpr u32 pkttype_ipv4 = 12, pkttype_ipv6 = 13;
    FIELD(pkttype, 0, 0, 32);
    FIELD(ifhandle, 4, 0, 32);
    struct lisp {  // a LISP instance, which the control plane describes in the same records
        FIELD(valid, 0, 4, 1);
        FIELD(protocol, 0, 6, 2);
        FIELD(instance_id, 1, 0, 24);
        FIELD(uidb_vrf_id, 4, 0, 16);
    };
};

struct gre_ifh_proto_2_index_table_st : record<gre_ifh_proto_2_index_table_st, 8> {
    FIELD(gre_encap_index, 0, 0, 24);
    FIELD(valid, 3, 0, 1);
    FIELD(match, 3, 4, 1);
    struct lisp {
        FIELD(valid, 0, 0, 1);
        FIELD(match, 0, 4, 1);
        FIELD(vrf_id, 4, 0, 16);
    };
};

struct vni_info_key_st : record<vni_info_key_st, 4> {
    FIELD(vni_id, 0, 0, 32);
};

struct vni_info_results_st : record<vni_info_results_st, 32> {
    FIELD(base_stats_ptr, 0, 0, 24);
    FIELD(egr_stp_block, 3, 4, 1);
    FIELD(egr_df_block, 3, 5, 1);
    FIELD(ing_df_block, 3, 6, 1);
    FIELD(valid, 3, 7, 1);
    FIELD(sxid, 4, 0, 32);
    FIELD(bd_id, 9, 0, 24);
    FIELD(evpn_esi, 12, 0, 20);
    FIELD(tnnl_sip, 16, 0, 32);
    FIELD(tnnl_ifh, 20, 0, 32);
    FIELD(tnnl_mcast_dip, 24, 0, 32);
    FIELD(tnnl_vrf, 30, 0, 16);
};

template <>
struct table<GRE_ENCAP_STR> {
    using entry = gre_encap_entry_type;
};
template <>
struct table<GRE_QUAL_STR> {
    using key = gre_qual_key_st;
    using entry = gre_qual_st;
};
template <>
struct table<GRE_IFH2INDEX_STR> {
    using key = gre_ifh_proto_2_index_key_st;
    using entry = gre_ifh_proto_2_index_table_st;
};
template <>
struct table<VNI_INFO_STR> {
    using key = vni_info_key_st;
    using entry = vni_info_results_st;
};

}  // namespace fwd
