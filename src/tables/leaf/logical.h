// Routes and incoming labels as the control plane describes them. Flags choose among the views.
#pragma once

#include "tables/adjacency/logical.h"
#include "tables/common.h"
#include "tables/leaf/physical.h"

namespace fwd {

// Also describes the load information of a pseudowire.
struct ip_leaf_st : record<ip_leaf_st, 124> {
    // The numbers of a field are its byte, its first bit and its width in bits. Bytes 0 to 2 hold
    // one flag per bit.
    FIELD(receive, 0, 0, 1);
    FIELD(default_rte, 0, 1, 1);
    FIELD(fwd, 0, 2, 1);
    FIELD(dc_rte, 0, 3, 1);
    FIELD(recursive, 0, 4, 1);
    FIELD(bgp_preferred_path, 0, 5, 1);
    FIELD(bgp_pa_valid, 0, 6, 1);
    FIELD(rx_null0, 0, 7, 1);
    FIELD(rx_drop, 1, 0, 1);
    FIELD(rx_punt, 1, 1, 1);
    FIELD(rp_destined, 1, 2, 1);
    FIELD(fast_switch, 1, 3, 1);
    FIELD(sub_lag_hash_en, 1, 4, 1);
    FIELD(more_features, 1, 5, 1);
    FIELD(nh_id_valid, 1, 6, 1);
    FIELD(nh_id_capability, 1, 7, 1);
    FIELD(vrf_fallback, 2, 0, 1);
    FIELD(valid_bit, 2, 1, 1);
    FIELD(pbts_ldi, 2, 2, 1);
    FIELD(srv6_local_sid, 2, 3, 1);
    FIELD(srv6_func_valid, 2, 4, 1);
    FIELD(srv6_sr6a_valid, 2, 5, 1);
    FIELD(srv6_vrf_id_valid, 2, 6, 1);
    FIELD(srv6_stats_valid, 2, 7, 1);
    FIELD(num_entry, 4, 0, 16);
    FIELD(bgp_policy_accounting, 6, 0, 16);
    // The views below share bytes 8 to 75, and the longest, recursive_fwd_entry, ends where this
    // pointer begins, so the fields from here on do not depend on the view.
    NESTED(hvx_lptr_t, urpf_ptr, 76);
    FIELD(as_number, 92, 0, 32);
    FIELD(qppb_qos_grp, 96, 0, 8);
    FIELD(qppb_qos_prec, 97, 0, 4);
    // Validity has its own bit, so a group of 0 can be told from no group at all.
    FIELD(qppb_qos_grp_valid, 97, 4, 1);
    FIELD(qppb_qos_prec_valid, 97, 5, 1);
    FIELD(lisp_eid_sample, 97, 6, 1);
    FIELD(kwd, 97, 7, 1);
    FIELD(fc_id, 98, 0, 3);
    FIELD(prefix_length, 99, 0, 8);
    FIELD(srv6_func_type, 100, 0, 16);
    FIELD(srv6_local_sid_vrf_id, 102, 0, 16);
    NESTED(hvx_lptr_t, srv6_local_sid_stats, 104);

    struct recursive_fwd_entry {
        // Four labels of 5 bytes take bytes 8 to 27; a wider label would run into rldi_index at
        // 28.
        ARRAY_OF(mpls_label_type, labels, 8, 4);
        NESTED(hvx_lptr_t, rldi_index, 28);
        NESTED(hvx_lptr_t, ext_lspa_ptr, 44);
        NESTED(hvx_lptr_t, srv6_sr6a_ptr, 60);
    };
    struct non_recursive_fwd_entry {
        NESTED(hvx_lptr_t, nr_ldi_index, 8);
        // Byte 28 lies within rldi_index of the recursive view, so reading through the wrong view
        // gives a piece of a pointer.
        FIELD(fallback_vrfid, 28, 0, 16);
        FIELD(subscriber_hash, 30, 0, 8);
    };
    // The flag fast_switch hides this type, so code has to write `struct ip_leaf_st::fast_switch`
    // to use it as a type.
    struct fast_switch {
        NESTED(hvx_lptr_t, tx_adj_index, 8);
        NESTED(vqi_or_lagid_st, vqi, 24);
        FIELD(if_handle, 32, 0, 32);
        FIELD(nhindex, 36, 0, 32);
    };
};

using hvx_ipv6_ll_key_log_st = hvx_ipv6_ll_key_st;

struct hvx_ipv6_ll_log_st : record<hvx_ipv6_ll_log_st, 16> {
    NESTED(hvx_lptr_t, ipv6_leaf_ptr, 0);
};

// label_ufib_leaf_index turns such a pair into one index and keeps the low 20 bits of the label:
// label 16 gives 33 with eos 1 and 32 with eos 0.
struct mpls_leaf_key_st : record<mpls_leaf_key_st, 8> {
    FIELD(label, 0, 0, 32);
    FIELD(eos, 4, 0, 8);
};

struct eos_info_st : record<eos_info_st, 17> {
    NESTED(hvx_lptr_t, ldi_ptr, 0);
    FIELD(num_paths, 16, 0, 8);
};

struct mpls_leaf_st : record<mpls_leaf_st, 155> {
    FIELD(p2mp_ip_lookup, 0, 0, 1);
    FIELD(per_lc_rcv, 0, 1, 1);
    FIELD(p2mp, 0, 2, 1);
    FIELD(vpn_special, 0, 3, 1);
    FIELD(vc_label_evpn, 0, 4, 1);
    FIELD(collapsed, 0, 5, 1);
    FIELD(vc_label_vpls, 0, 6, 1);
    FIELD(vc_label_vpws, 0, 7, 1);
    FIELD(fwd, 1, 0, 1);
    FIELD(control_word_enabled, 1, 1, 1);
    FIELD(imp_ttl_255, 1, 2, 1);
    FIELD(p2mp_tail_decap, 1, 3, 1);
    FIELD(p2mp_bud_node, 1, 4, 1);
    FIELD(p2mp_head_node, 1, 5, 1);
    FIELD(recursive, 1, 6, 1);
    FIELD(non_recursive, 1, 7, 1);
    FIELD(receive_entry_type, 2, 0, 1);
    FIELD(remote_rack, 2, 3, 1);
    FIELD(mpls_tp, 2, 4, 1);
    FIELD(standby_pw, 2, 5, 1);
    FIELD(flow_label_dispose, 2, 6, 1);
    FIELD(mldp_tunnel, 2, 7, 1);
    FIELD(mldp_ing_drop, 3, 0, 1);
    FIELD(mldp_egr_drop, 3, 1, 1);
    FIELD(mldp_signal, 3, 2, 1);
    FIELD(mldp_peek, 3, 3, 1);
    FIELD(eos, 3, 4, 1);
    FIELD(drop, 3, 7, 1);
    FIELD(rx_LAG_adj, 4, 0, 1);
    FIELD(nh_id_valid, 4, 1, 1);
    FIELD(tunnel_over_tunnel, 4, 3, 1);
    FIELD(pwhe, 4, 4, 1);
    FIELD(mpls_tp_wrap_lbl, 4, 5, 1);
    FIELD(p2mp_l2vpn_vpls, 4, 6, 1);
    FIELD(recursive_lsp_stats_valid, 5, 2, 1);
    FIELD(top_label_hash_en, 5, 3, 1);
    FIELD(num_entry, 6, 0, 16);
    // Two entries of 17 bytes end at byte 41, so the views used together with them start at 42 or
    // later; the other views lie over this array.
    ARRAY_OF(eos_info_st, eos_info, 8, 2);  // by `eos`; of a recursive, non-recursive or collapsed leaf
    // The longest view ends at byte 109, so the fields from here on can be read whatever the kind
    // of leaf.
    FIELD(vpn_key, 128, 0, 16);
    NESTED(hvx_lptr_t, stats_idx, 130);
    FIELD(label_hash, 150, 0, 32);

    struct recursive_fwd_entry {
        ARRAY_OF(mpls_label_type, labels, 42, 4);
        NESTED(hvx_lptr_t, ext_lspa_ptr, 62);
        // The place of rpf_id depends on the view: byte 78 here, 42 in a non-recursive leaf, 8 in
        // p2mp_te_entry and 108 in a collapsed one.
        FIELD(rpf_id, 78, 0, 16);
    };
    struct non_recursive_fwd_entry {
        FIELD(rpf_id, 42, 0, 16);
    };
    struct vc_label_VPWS_entry {
        FIELD(dest_XID, 8, 0, 32);
        FIELD(lag_id, 16, 0, 16);
        FIELD(ipiw_mode, 18, 0, 1);
        FIELD(atom_non_ether, 18, 1, 1);
        FIELD(vc_type4, 18, 2, 1);
    };
    struct vc_label_VPLS_entry {
        FIELD(source_XID, 8, 0, 32);
        FIELD(bd_id, 12, 0, 32);
        FIELD(evpn_mcast, 16, 0, 1);
        FIELD(prov_bd, 16, 1, 1);
        FIELD(cust_bd, 16, 2, 1);
        FIELD(vc_type4, 16, 3, 1);
        FIELD(evpn_etree_leaf, 16, 4, 1);
    };
    struct p2mp_te_entry {
        NESTED(hvx_lptr_t, nrldi_ptr, 8);  // with `mldp_tunnel`
        // Lies over the first 4 of the 16 bytes of nrldi_ptr, so setting one destroys the other.
        FIELD(rpf_id, 8, 0, 32);           // without
        NESTED(hvx_lptr_t, rep_node_ptr, 24);
        FIELD(fgid, 52, 0, 32);
        FIELD(mgid, 56, 0, 32);
        FIELD(backup_fgid, 64, 0, 32);
        FIELD(backup_mgid, 68, 0, 32);
        NESTED(mpls_label_type, igp_local_label, 92);
        FIELD(source_XID, 100, 0, 32);
        FIELD(bd_id, 104, 0, 32);
    };
    struct mpls_tp_entry {
        FIELD(ifh, 8, 0, 32);
        FIELD(wrap_local_lbl, 16, 0, 32);
    };
    struct pwhe {
        FIELD(uidb_tcam_index, 8, 0, 24);
        FIELD(vport_key, 12, 0, 32);
        FIELD(cw_enable, 16, 0, 1);
        FIELD(vc_type, 16, 1, 2);
    };
    struct collapsed {
        NESTED(vqi_or_lagid_st, vqi_or_lagid, 44);
        FIELD(nhindex, 56, 0, 32);
        // Two labels of 5 bytes and two pointers of 16 follow each other without a gap from byte
        // 65 to 106.
        NESTED(mpls_label_type, output_label, 65);
        NESTED(mpls_label_type, mp_label, 70);
        NESTED(hvx_lptr_t, tx_adj_index, 75);
        NESTED(hvx_lptr_t, rx_adj_index, 91);
        FIELD(rpf_id, 108, 0, 16);
    };
};

template <>
struct logical_table<HVY_TID_IP_LEAF> {
    using key = hvx_lptr_t;
    using result = ip_leaf_st;
};
// Shares ip_leaf_st with the IP leaf, but its physical entry is label_ufib_leaf_fields_st, so a
// change to ip_leaf_st touches two tables with different layouts.
template <>
struct logical_table<HVY_TID_L2VPN_LDI> {
    using key = hvx_lptr_t;
    using result = ip_leaf_st;
};
// The key is the physical key type under another name, so a change to hvx_ipv6_ll_key_st changes
// both sides.
template <>
struct logical_table<HVY_TID_IPV6_LINK_LOCAL> {
    using key = hvx_ipv6_ll_key_log_st;
    using result = hvx_ipv6_ll_log_st;
};
template <>
struct logical_table<HVY_TID_LABEL_UFIB> {
    using key = mpls_leaf_key_st;
    using result = mpls_leaf_st;
};

}  // namespace fwd
