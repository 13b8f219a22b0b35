// IP multicast: an (S,G) leaf names a route, and each copy of the route an outgoing-list entry.
#pragma once

#include "tables/label.h"
#include "tables/rpf/physical.h"

namespace fwd {

struct ipm4_sg_key_t : record<ipm4_sg_key_t, 10> {
    FIELD(S, 0, 0, 32);  // both as the control plane stored them
    FIELD(G, 4, 0, 32);
    FIELD(vrf_id, 8, 0, 16);
};

struct ipm6_sg_key_t : record<ipm6_sg_key_t, 34> {
    BYTES(S, 0, 16);
    BYTES(G, 16, 16);
    FIELD(vrf_id, 32, 0, 16);
};

struct ipmc_leaf_st : record<ipmc_leaf_st, 3> {
    FIELD(node_addr, 0, 0, 24);
};

struct ipmc_route_st : record<ipmc_route_st, 32> {
    FIELD(base_stats_ptr, 0, 0, 24);
    FIELD(mofrr_en, 3, 0, 1);
    FIELD(cond_decap, 3, 1, 1);
    FIELD(coherency_always_1, 3, 2, 1);
    FIELD(local_receivers, 3, 3, 1);
    FIELD(bacl_check, 3, 4, 1);
    FIELD(drop_flag, 3, 5, 1);
    FIELD(dc_en, 3, 6, 1);
    FIELD(punt, 3, 7, 1);
    FIELD(mgid, 4, 0, 24);
    FIELD(turnaround, 7, 0, 1);
    FIELD(mvpn_decap, 7, 1, 1);
    FIELD(mvpn_encap, 7, 2, 1);
    FIELD(mvpn_tunnel, 7, 3, 1);
    FIELD(accept_check, 7, 4, 1);
    FIELD(rpf_sig, 7, 5, 1);
    FIELD(for_us, 7, 6, 1);
    FIELD(punt_if_fwd, 7, 7, 1);
    FIELD(per_lc_receivers, 8, 7, 1);
    FIELD(fgid, 9, 0, 24);
    FIELD(rpf_id, 12, 0, 32);
    FIELD(rep_node_ndx, 16, 0, 32);
    FIELD(parent_mli, 20, 0, 32);
    FIELD(encap_id, 24, 0, 32);   // with `mvpn_encap`
    FIELD(decap_ptr, 24, 0, 32);  // else with `mvpn_tunnel`
    FIELD(mli, 29, 0, 24);
};

struct ipmc_ol_entry_key_st : record<ipmc_ol_entry_key_st, 6> {
    FIELD(mli, 0, 0, 32);
    FIELD(olist_idx, 4, 0, 16);
};

struct ipmc_ol_entry_st : record<ipmc_ol_entry_st, 32> {
    FIELD(base_stats_ptr, 0, 0, 24);
    FIELD(coherency_always_1, 3, 3, 1);
    FIELD(sub_lag_hash_en, 3, 4, 1);
    FIELD(pwhe, 3, 5, 1);
    FIELD(bvi, 3, 6, 1);
    FIELD(gre, 3, 7, 1);
    FIELD(vrf_id, 4, 0, 16);
    FIELD(bacl_check, 7, 0, 1);
    FIELD(ic_punt, 7, 1, 1);
    FIELD(global_xid, 7, 2, 1);
    FIELD(pwhe_cw, 7, 3, 1);
    FIELD(pwhe_vc11, 7, 4, 1);
    struct olist_type {
        struct l3 {
            FIELD(bvi_bd_id, 8, 0, 32);
            FIELD(uidb_index, 14, 0, 16);
        };
        struct gre {
            FIELD(output_ifh, 8, 0, 32);
            FIELD(pak_type, 15, 0, 8);
        };
        struct pwhe {
            FIELD(qos_egr_port_id, 8, 0, 16);
            FIELD(uidb_index, 10, 0, 16);
            FIELD(vc_hash, 12, 0, 32);
            NESTED(mpls_label_st, vc_label, 17);
            NESTED(mpls_label_st, internal_label, 21);
        };
    };
    FIELD(raw_hash, 24, 0, 32);
};

// The interfaces from which a bidirectional route accepts, kept as those of a non-RPF set are.
using ipmc_bidir_key_st = ipmc_nrpf_key_st;
using ipmc_bidir_res_st = ipmc_nrpf_res_st;

// The watchdog of multicast-only fast reroute, found by its counter.
struct ipmc_mofrr_wdcnt_key_st : record<ipmc_mofrr_wdcnt_key_st, 3> {
    FIELD(wd_cnt_key, 0, 0, 24);
};

struct ipmc_mofrr_wdcnt_res_st : record<ipmc_mofrr_wdcnt_res_st, 16> {
    FIELD(srch_default_action, 1, 0, 1);
    FIELD(srch_reserved2, 1, 1, 3);
    FIELD(srch_match_all_bit, 1, 4, 1);
    FIELD(srch_reserved1, 1, 5, 3);
    FIELD(resolve, 2, 0, 8);
    FIELD(valid, 3, 0, 1);
    FIELD(match, 3, 4, 1);
    FIELD(loss_mon, 3, 5, 1);
    FIELD(activity_mon, 3, 6, 1);
    FIELD(vrf_id, 4, 0, 16);
    FIELD(source_ip, 8, 0, 32);
    FIELD(destination_ip, 12, 0, 32);
};

template <>
struct table<IPM4_SG_STR> {
    using key = ipm4_sg_key_t;
    using entry = ipmc_leaf_st;
};
template <>
struct table<IPM6_SG_STR> {
    using key = ipm6_sg_key_t;
    using entry = ipmc_leaf_st;
};
template <>
struct table<IPM4_NODE_STR> {
    using entry = ipmc_route_st;
};
template <>
struct table<IPM6_NODE_STR> : table<IPM4_NODE_STR> {};
template <>
struct table<IPM4_OLE_STR> {
    using key = ipmc_ol_entry_key_st;
    using entry = ipmc_ol_entry_st;
};
template <>
struct table<IPM6_OLE_STR> : table<IPM4_OLE_STR> {};
template <>
struct table<IPM4_BIDIR_STR> {
    using key = ipmc_bidir_key_st;
    using entry = ipmc_bidir_res_st;
};
template <>
struct table<IPM6_BIDIR_STR> : table<IPM4_BIDIR_STR> {};
template <>
struct table<MOFRR_WD_STR> {
    using key = ipmc_mofrr_wdcnt_key_st;
    using entry = ipmc_mofrr_wdcnt_res_st;
};

}  // namespace fwd
