// Multicast VPN as the control plane sends it.
#pragma once

#include "tables/common.h"

namespace fwd {

// Of the kinds of record, only this one changes a translation.
enum hvx_mofrr_mvpn_tbl_types : u32 { HVX_MOFRR_MVPN_TBL_P2MP = 4 };

struct ipmc_mofrr_mvpn_key_t : record<ipmc_mofrr_mvpn_key_t, 8> {
    FIELD(encap_id, 4, 0, 32);  // one or the other, by table
    FIELD(vrf_id, 4, 0, 32);
};

struct ipmc_mofrr_mvpn_res_t : record<ipmc_mofrr_mvpn_res_t, 84> {
    FIELD_AS(hvx_mofrr_mvpn_tbl_types, struct_type, 0, 0, 32);
    struct decap {
        NESTED(hvx_lptr_t, tunnel_stat_ptr, 5);
        FIELD(tunnel_ifh, 24, 0, 32);
        FIELD(tunnel_uidb, 28, 0, 16);
        FIELD(rpf_id, 32, 0, 24);
        FIELD(v4_vrf_tbl_id, 36, 0, 16);
        FIELD(v6_vrf_tbl_id, 38, 0, 16);
    };
    struct encap {
        FIELD(local_decap, 4, 0, 1);
        FIELD(encap_fgid, 8, 0, 32);
        FIELD(encap_mgid, 12, 0, 32);
        NESTED(hvx_lptr_t, encap_stat_ptr_v4, 16);
        NESTED(hvx_lptr_t, encap_stat_ptr_v6, 32);
        FIELD(encap_ole_cnt, 52, 0, 16);
        FIELD(backup_fgid, 56, 0, 32);
        FIELD(backup_mgid, 60, 0, 32);
        NESTED(hvx_lptr_t, encap_ole_base, 64);
    };
    struct p2mp {                     // the same under the same names, but in other places, and a label
        FIELD(local_decap, 4, 0, 1);  // the control plane's `use_cust_tos`
        FIELD(p2mp_v4_exp_null, 4, 1, 1);
        FIELD(encap_fgid, 8, 0, 32);
        FIELD(encap_mgid, 12, 0, 32);
        FIELD(backup_fgid, 16, 0, 32);
        FIELD(backup_mgid, 20, 0, 32);
        NESTED(hvx_lptr_t, encap_stat_ptr_v4, 24);
        NESTED(hvx_lptr_t, encap_stat_ptr_v6, 40);
        NESTED(mpls_label_type, igp_local_label, 56);
        FIELD(encap_ole_cnt, 64, 0, 16);
        NESTED(hvx_lptr_t, encap_ole_base, 66);
    };
};

enum l3mc_encap_leaf_type_t : u32 { LEAF_TYPE_GRE = 1, LEAF_TYPE_MLDP, LEAF_TYPE_IRL, LEAF_TYPE_TIMOFRR };

struct encap_ole_res_t : record<encap_ole_res_t, 32> {
    FIELD_AS(l3mc_encap_leaf_type_t, encap_leaf_type, 0, 0, 32);
    FIELD(mldp_v4_exp_null, 4, 0, 1);
    NESTED(mpls_label_type, local_label, 8);  // MLDP
    FIELD(ip_sa, 8, 0, 32);                   // GRE, as are the next two
    FIELD(ip_da, 12, 0, 32);
    FIELD(checksum, 16, 0, 16);
    FIELD(v4_mdt_mtu, 24, 0, 16);
    FIELD(v6_mdt_mtu, 26, 0, 16);
};

template <>
struct logical_table<HVY_TID_MVPN_ENCAP> {
    using key = ipmc_mofrr_mvpn_key_t;
    using result = ipmc_mofrr_mvpn_res_t;
};
template <>
struct logical_table<HVY_TID_MVPN_MLC_V4> : logical_table<HVY_TID_MVPN_ENCAP> {};
template <>
struct logical_table<HVY_TID_MVPN_MLC_V6> : logical_table<HVY_TID_MVPN_ENCAP> {};
template <>
struct logical_table<HVY_TID_MVPN_DECAP> {
    using key = hvx_lptr_t;
    using result = ipmc_mofrr_mvpn_res_t;
};
template <>
struct logical_table<HVY_TID_MVPN_ENCAP_OLE> {
    using key = hvx_lptr_t;
    using result = encap_ole_res_t;
};

}  // namespace fwd
