// IP multicast as the control plane sends it.
#pragma once

#include "tables/rpf/logical.h"

namespace fwd {

struct ipv4mc_leaf_key_t : record<ipv4mc_leaf_key_t, 12> {
    FIELD(G, 0, 0, 32);
    FIELD(S, 4, 0, 32);
    FIELD(vrf_id, 8, 0, 16);
};

struct ipv6mc_leaf_key_t : record<ipv6mc_leaf_key_t, 34> {
    BYTES(G, 0, 16);
    BYTES(S, 16, 16);
    FIELD(vrf_id, 32, 0, 16);
};

struct ipmc_leaf_res_t : record<ipmc_leaf_res_t, 16> {
    NESTED(hvx_lptr_t, route_ptr, 0);
};

struct ipmc_node_res_t : record<ipmc_node_res_t, 84> {
    FIELD(bacl_check, 0, 0, 1);
    FIELD(for_us, 0, 1, 1);
    FIELD(punt, 0, 2, 1);
    FIELD(punt_if_fwd, 0, 3, 1);
    FIELD(dc_check, 0, 4, 1);
    FIELD(rpf_sig, 0, 5, 1);
    FIELD(mofrr_en, 0, 6, 1);
    FIELD(drop_flag, 0, 7, 1);
    FIELD(no_local_rcv, 1, 0, 1);
    FIELD(per_lc_rcv, 1, 1, 1);
    FIELD(turnaround, 1, 2, 1);
    FIELD(use_accept_bitmap, 1, 3, 1);
    FIELD(rpf_id, 4, 0, 32);
    FIELD(fgid, 8, 0, 32);
    FIELD(mgid, 12, 0, 32);
    FIELD(mli, 16, 0, 32);
    NESTED(hvx_lptr_t, base_stats_ptr, 20);
    FIELD(parent_mli, 36, 0, 32);
    NESTED(hvx_lptr_t, rep_node_ptr, 44);
    // Multicast VPN:
    FIELD(encap, 64, 0, 1);
    FIELD(decap, 64, 1, 1);
    FIELD(cond_decap, 64, 2, 1);
    FIELD(tunnel, 64, 3, 1);
    FIELD(encap_id, 65, 0, 24);
    NESTED(hvx_lptr_t, decap_ptr, 68);
};

struct ipmc_ole_key_t : record<ipmc_ole_key_t, 8> {
    FIELD(olist_idx, 2, 0, 16);
    FIELD(mli, 4, 0, 32);
};

enum l3mc_ole_type_t : u32 { OLE_TYPE_BASIC, OLE_TYPE_BVI, OLE_TYPE_IRL, OLE_TYPE_GRE, OLE_TYPE_PWHE };

struct ipmc_ole_res_t : record<ipmc_ole_res_t, 72> {
    FIELD_AS(l3mc_ole_type_t, ole_type, 0, 0, 32);
    FIELD(ic_bit, 4, 0, 1);
    FIELD(bacl_bit, 4, 1, 1);
    FIELD(pwhe_cw, 4, 3, 1);
    FIELD(pwhe_vc11, 4, 4, 1);
    NESTED(hvx_lptr_t, base_stats_ptr, 5);
    FIELD(uidb_index, 24, 0, 32);
    FIELD(vrf_id, 28, 0, 16);
    FIELD(output_ifh, 32, 0, 32);
    FIELD(pak_type, 36, 0, 8);
    FIELD(bvi_bdid, 48, 0, 32);
    FIELD(pwhe_qos_egr_port_id, 52, 0, 16);
    NESTED(mpls_label_type, pwhe_internal_label, 54);
    NESTED(mpls_label_type, pwhe_vc_label, 59);
    FIELD(pwhe_vc_hash, 64, 0, 32);
    FIELD(raw_hash, 68, 0, 32);
};

using ipmc_bidir_key_t = ipmc_nrpf_key_t;
using ipmc_bidir_res_t = ipmc_nrpf_res_t;

struct ipmc_mofrr_wdcnt_key_t : record<ipmc_mofrr_wdcnt_key_t, 4> {
    FIELD(wd_cnt_key, 0, 0, 32);  // the first word of a counter's handle
};

struct ipmc_mofrr_wdcnt_res_t : record<ipmc_mofrr_wdcnt_res_t, 16> {
    FIELD(activity_mon, 0, 0, 1);
    FIELD(loss_mon, 0, 1, 1);
    FIELD(v4_rte, 0, 2, 1);
    NESTED(ipv4mc_leaf_key_t, rte_key, 4);
};

template <>
struct logical_table<HVY_TID_IPM4_SG> {
    using key = ipv4mc_leaf_key_t;
    using result = ipmc_leaf_res_t;
};
template <>
struct logical_table<HVY_TID_IPM6_SG> {
    using key = ipv6mc_leaf_key_t;
    using result = ipmc_leaf_res_t;
};
template <>
struct logical_table<HVY_TID_IPM4_ROUTE> {
    using key = hvx_lptr_t;
    using result = ipmc_node_res_t;
};
template <>
struct logical_table<HVY_TID_IPM6_ROUTE> : logical_table<HVY_TID_IPM4_ROUTE> {};
template <>
struct logical_table<HVY_TID_IPM4_OLE> {
    using key = ipmc_ole_key_t;
    using result = ipmc_ole_res_t;
};
template <>
struct logical_table<HVY_TID_IPM6_OLE> : logical_table<HVY_TID_IPM4_OLE> {};
template <>
struct logical_table<HVY_TID_IPM4_BIDIR> {
    using key = ipmc_bidir_key_t;
    using result = ipmc_bidir_res_t;
};
template <>
struct logical_table<HVY_TID_IPM6_BIDIR> : logical_table<HVY_TID_IPM4_BIDIR> {};
template <>
struct logical_table<HVY_TID_MOFRR_WD_CNTR> {
    using key = ipmc_mofrr_wdcnt_key_t;
    using result = ipmc_mofrr_wdcnt_res_t;
};

}  // namespace fwd
