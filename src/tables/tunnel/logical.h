// GRE tunnels and VXLAN segments as the control plane sends them.
#pragma once

#include "tables/adjacency/logical.h"

namespace fwd {

struct gre_qual_table_key_st : record<gre_qual_table_key_st, 40> {
    FIELD(gre_ipv6_transport, 0, 0, 1);
    BYTES(source_ip, 1, 16);
    FIELD_BE(source_ipv4, 1, 0, 32);
    BYTES(dest_ip, 17, 16);
    FIELD_BE(dest_ipv4, 17, 0, 32);
    FIELD(vrf_id, 33, 0, 16);
    FIELD(gre_key, 36, 0, 32);
};

struct gre_qual_table_st : record<gre_qual_table_st, 9> {
    FIELD(ka_rx_enabled, 0, 0, 1);
    FIELD(proto_state, 0, 1, 1);
    FIELD(ipinip_adj, 0, 2, 1);
    FIELD(gre_tcam_key, 6, 0, 24);  // the tunnel's interface record
};

// A LISP instance or, with `gre_flag`, a tunnel interface and its payload.
struct lisp_instance_hash_key_type : record<lisp_instance_hash_key_type, 36> {
    FIELD(valid, 0, 0, 8);
    FIELD(protocol, 2, 0, 8);
    FIELD(instance_id, 4, 0, 32);
    FIELD(uidb_vrf_id, 8, 0, 16);
    FIELD(gre_flag, 10, 0, 8);
    FIELD(gre_ifhandle, 12, 0, 32);
    FIELD(gre_proto, 16, 0, 8);
};

struct lisp_instance_hash_table_st : record<lisp_instance_hash_table_st, 22> {
    FIELD(gre_flag, 0, 0, 8);
    FIELD(vrf_id, 2, 0, 16);
    NESTED(hvx_lptr_t, gre_encap_index, 4);
};

struct hvx_vni_info_key_st : record<hvx_vni_info_key_st, 8> {
    FIELD(vni_id, 4, 0, 32);
};

struct hvx_vni_info_res_st : record<hvx_vni_info_res_st, 48> {
    FIELD(df_block, 0, 1, 1);
    FIELD(ing_df_block, 0, 2, 1);
    FIELD(egr_stp_block, 0, 3, 1);
    NESTED(hvx_lptr_t, base_stats_ptr, 1);
    FIELD(xid, 20, 0, 32);
    FIELD(bd_id, 24, 0, 32);
    FIELD(tnnl_vrf, 30, 0, 16);
    FIELD(tnnl_sip, 32, 0, 32);
    FIELD(tnnl_ifh, 36, 0, 32);
    FIELD(tnnl_mcast_dip, 40, 0, 32);
    FIELD(evpn_esi, 44, 0, 32);
};

template <>
struct logical_table<HVY_TID_GRE_ENCAP> {
    using key = hvx_lptr_t;
    using result = tx_adj_st;
};
template <>
struct logical_table<HVY_TID_GRE_QUAL> {
    using key = gre_qual_table_key_st;
    using result = gre_qual_table_st;
};
template <>
struct logical_table<HVY_TID_GRE_IFH2INDEX> {
    using key = lisp_instance_hash_key_type;
    using result = lisp_instance_hash_table_st;
};
template <>
struct logical_table<HVY_TID_VNI_INFO> {
    using key = hvx_vni_info_key_st;
    using result = hvx_vni_info_res_st;
};

}  // namespace fwd
