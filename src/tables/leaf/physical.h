// Where a forwarding chain starts: the IP leaf that a prefix lookup finds, and the label leaf that the
// top label indexes.
//
// Flags choose the view. Where a flag and its view share a name, `leaf_f::fast_switch` is the flag and
// `leaf_f::fast_switch::if_handle` a field of the view.
#pragma once

#include "tables/label.h"
#include "tables/table.h"

namespace fwd {

struct ip_ufib_leaf_st : record<ip_ufib_leaf_st, 32> {
    FIELD(first_word, 0, 0, 32);  // 0 in a leaf that was never written
    FIELD(dc_rte, 0, 0, 1);
    FIELD(nh_id_valid, 0, 1, 1);
    FIELD(srv6_func_valid, 0, 2, 1);
    FIELD(rx_drop, 0, 3, 1);
    FIELD(rx_punt, 0, 4, 1);
    FIELD(rp_destined, 0, 5, 1);
    FIELD(rx_adj_null0, 0, 6, 1);
    FIELD(any_label_valid, 0, 7, 1);
    FIELD(vrf_fallb_or_srv6_vrfid, 0, 8, 1);
    FIELD(default_rte, 0, 9, 1);
    FIELD(ifib_lookup, 0, 10, 1);
    FIELD(fwd, 0, 11, 1);
    FIELD(fast_switch, 0, 12, 1);
    FIELD(non_recursive, 0, 13, 1);
    FIELD(recursive, 0, 14, 1);
    FIELD(r_no_labels, 0, 15, 1);
    FIELD(ecmp_size, 2, 0, 8);
    FIELD(qppb_qos_prec, 3, 0, 4);
    FIELD(lisp_eid_sample, 3, 4, 1);
    FIELD(qppb_qos_prec_valid, 3, 5, 1);
    FIELD(qppb_qos_grp_valid, 3, 6, 1);
    FIELD(bgp_pa_valid, 3, 7, 1);
    FIELD(qppb_qos_grp, 4, 0, 8);
    FIELD(urpf_ptr, 5, 0, 24);

    struct r_fwd {
        FIELD(rldi_ptr, 14, 0, 24);
        FIELD(kwd, 21, 0, 1);
        FIELD(as_number, 20, 12, 20);
        FIELD(bgppa, 24, 0, 8);
        FIELD(prefix_length, 25, 0, 8);
        // Without `srv6_func_valid`.
        ARRAY_OF(mpls_label_st, labels01, 8, 2);
        ARRAY_OF(mpls_label_st, labels23, 26, 2);
        FIELD(ext_lspa_ptr, 17, 0, 24);
        FIELD(fc_id, 20, 5, 3);
        // With it.
        FIELD(srv6_vrfid, 8, 0, 16);
        FIELD(srv6a_ptr, 17, 0, 24);
        FIELD(srv6_stats_ptr, 17, 0, 24);
        FIELD(srv6_function, 20, 0, 8);
        FIELD(srv6a_valid, 21, 1, 1);
        FIELD(srv6_local_sid, 21, 2, 1);
    };
    struct nr_fwd {
        FIELD(fallback_vrfid, 12, 0, 16);
        FIELD(sub_lag_hash_en, 15, 7, 1);
        FIELD(subscriber_hash, 16, 0, 8);
        FIELD(nrldi_ptr, 17, 0, 24);
        FIELD(prefix_length, 24, 0, 8);
        // With `srv6_func_valid`.
        FIELD(srv6_vrfid, 12, 0, 16);
        FIELD(srv6_local_sid, 15, 6, 1);
        FIELD(srv6_stats_ptr, 20, 0, 24);
        FIELD(srv6_function, 23, 0, 8);
    };
    // A single path, folded into the leaf.
    struct fast_switch {
        FIELD(if_handle, 8, 0, 32);
        FIELD(nhindex, 13, 0, 24);
        FIELD(vqi_voq, 16, 0, 24);
        FIELD(tx_adj_ptr, 20, 0, 24);
        FIELD(prefix_length, 24, 0, 8);
    };

    // The leaf is more than a way to forward.
    FWD_INLINE bool has_exception() const {
        return any_set(*this, srv6_func_valid, vrf_fallb_or_srv6_vrfid, ifib_lookup);
    }

    // Label `i` of the four of a recursive leaf.
    FWD_INLINE mpls_label_st label(size_t i) const {
        return i < 2 ? (*this)[r_fwd::labels01[i]] : (*this)[r_fwd::labels23[i - 2]];
    }
    void set_label(size_t i, mpls_label_st word) {
        i < 2 ? set(r_fwd::labels01[i], word) : set(r_fwd::labels23[i - 2], word);
    }
};
using leaf_f = ip_ufib_leaf_st;

// A link-local destination has a leaf for each interface, found by hash.
struct hvx_ipv6_ll_key_st : record<hvx_ipv6_ll_key_st, 20> {
    FIELD(ll_ifhandle, 0, 0, 32);
    BYTES(ll_dst_ip, 4, 16);
};

struct hvx_ipv6_ll_st : record<hvx_ipv6_ll_st, 8> {
    FIELD(leaf_ptr, 0, 0, 24);
};

// A label has two leaves: for the bottom of the stack, and for any other place.
FWD_INLINE constexpr u32 label_ufib_leaf_index(u32 label, bool eos) {
    return (label & 0xfffff) << 1 | u32{eos};
}

// The fabric multicast groups of a point-to-multipoint tree.
struct p2mp_fab_info_st : record<p2mp_fab_info_st, 6> {
    FIELD(mgid, 0, 0, 24);
    FIELD(slotmask, 3, 0, 24);
    FIELD(fgid, 0, 0, 32);  // another view of the first word
};

// Also the load information of a pseudowire, which uses the views `r_fwd` and `nr_fwd`.
struct label_ufib_leaf_fields_st : record<label_ufib_leaf_fields_st, 32> {
    FIELD(vpn_key, 0, 0, 16);
    FIELD(evpn_label, 2, 1, 1);
    FIELD(recursive_lsp_stats, 2, 2, 1);
    FIELD(collapsed, 2, 3, 1);
    FIELD(imp_ttl_255, 2, 4, 1);
    FIELD(control_word_enabled, 2, 5, 1);
    FIELD(receive_entry_type, 2, 6, 1);
    FIELD(flow_label_dispose, 2, 7, 1);
    FIELD(non_recursive, 2, 8, 1);
    FIELD(recursive, 2, 9, 1);
    FIELD(tp, 2, 10, 1);
    FIELD(p2mp, 2, 11, 1);
    FIELD(pwhe, 2, 12, 1);
    FIELD(vc_label_vpls, 2, 13, 1);
    FIELD(vc_label_vpws, 2, 14, 1);
    FIELD(vpn_special, 2, 15, 1);
    FIELD(stats_ptr, 28, 0, 24);
    FIELD(ecmp_size, 31, 0, 8);

    struct r_fwd {
        SPLIT(ext_lspa_ptr, (11, 0, 8), (4, 0, 16));
        FIELD(ext_lspa_ptr_lo, 11, 0, 8);
        FIELD(ext_lspa_ptr_hi, 4, 0, 16);
        FIELD(rpf_id, 6, 0, 16);
        FIELD(rldi_ptr, 8, 0, 24);
        ARRAY_OF(mpls_label_st, labels, 12, 4, 32);
    };
    struct nr_fwd {
        FIELD(label_hash_en, 4, 7, 1);
        FIELD(rpf_id, 6, 0, 16);
        FIELD(nrldi_ptr, 8, 0, 24);
        FIELD(top_label_hash, 12, 0, 32);
    };
    struct vpws {
        FIELD(lag_id, 4, 0, 16);
        FIELD(vc_type4, 7, 3, 1);
        FIELD(standby_pw, 7, 4, 1);
        FIELD(vpws_remote_rack, 7, 5, 1);
        FIELD(atom_non_ether, 7, 6, 1);
        FIELD(ipiw_mode, 7, 7, 1);
        FIELD(xid, 8, 0, 32);
    };
    struct vpls {
        FIELD(bd_id, 4, 0, 24);
        FIELD(per_lc_receivers, 7, 0, 1);
        FIELD(p2mp_tail_decap, 7, 1, 1);
        FIELD(p2mp_bud_node, 7, 2, 1);
        FIELD(evpn_etree_leaf, 7, 3, 1);
        FIELD(evpn_mcast_label, 7, 4, 1);
        FIELD(vc_type4, 7, 5, 1);
        FIELD(prov_bd, 7, 6, 1);
        FIELD(pbb_bd, 7, 7, 1);
        FIELD(sxid, 8, 0, 32);
        // Flooding over a point-to-multipoint tree.
        SPLIT3(backup_fgid, (20, 0, 8), (16, 0, 8), (12, 0, 8));
        FIELD(backup_fgid_bottom, 20, 0, 8);
        FIELD(backup_fgid_mid, 16, 0, 8);
        FIELD(backup_fgid_top, 12, 0, 8);
        NESTED(mpls_label_st, igp_local_label, 13);
        FIELD(mgid, 17, 0, 24);
        FIELD(fgid, 21, 0, 24);
        FIELD(rep_node_ndx, 24, 0, 32);
    };
    struct tp {
        FIELD(stats_ptr, 4, 0, 24);
        FIELD(wrap_lbl, 7, 7, 1);
        FIELD(ifh, 8, 0, 32);
        FIELD(backup_lsp_local_lbl, 12, 0, 24);
    };
    struct p2mp {
        FIELD(nrldi_ptr, 4, 0, 24);  // with `mldp_tunnel`
        FIELD(rpf_id, 4, 0, 24);     // without
        NESTED(mpls_label_st, igp_local_label, 8);
        FIELD(per_lc_receivers, 11, 0, 1);
        FIELD(p2mp_ip_lookup, 11, 1, 1);
        FIELD(p2mp_bud_node, 11, 2, 1);
        FIELD(mldp_tunnel, 11, 3, 1);
        FIELD(mldp_peek, 11, 4, 1);
        FIELD(mldp_signal, 11, 5, 1);
        FIELD(mldp_ing_drop, 11, 6, 1);
        FIELD(mldp_egr_drop, 11, 7, 1);
        NESTED(p2mp_fab_info_st, fab_info, 12);
        NESTED(p2mp_fab_info_st, backup_fab_info, 18);
        FIELD(rep_node_ndx, 24, 0, 32);
    };
    struct pwhe {
        FIELD(uidb_index, 4, 0, 16);
        FIELD(cw_enable, 6, 0, 1);
        FIELD(vc_type, 6, 1, 2);
        FIELD(vport_key, 8, 0, 32);
    };
    // A single path, folded into the leaf.
    struct collapsed {
        FIELD(lag_id, 4, 0, 16);        // with `lag`
        FIELD(rx_adj_field, 4, 0, 16);  // without: the output queue
        FIELD(rpf_id, 6, 0, 16);
        FIELD(nrldi_ptr, 8, 0, 24);
        FIELD(out_label_invalid, 11, 0, 1);
        FIELD(nh_id_valid, 11, 1, 1);
        FIELD(drop, 11, 2, 1);
        FIELD(lag, 11, 3, 1);
        FIELD(tunnel_over_tunnel, 11, 4, 1);
        FIELD(nhindex, 12, 0, 24);
        SPLIT3(tx_adj_ptr, (23, 0, 8), (19, 0, 8), (15, 0, 8));
        FIELD(tx_adj_ptr_low, 23, 0, 8);
        FIELD(tx_adj_ptr_mid, 19, 0, 8);
        FIELD(tx_adj_ptr_high, 15, 0, 8);
        NESTED(mpls_label_st, output_label, 16);
        FIELD(rx_adj_ptr, 20, 0, 24);
        NESTED(mpls_label_st, mp_label, 24);
    };
};
using label_leaf_f = label_ufib_leaf_fields_st;

template <>
struct table<IP_LEAF_STR> {
    using entry = ip_ufib_leaf_st;
};
template <>
struct table<IPV6_LL_STR> {
    using key = hvx_ipv6_ll_key_st;
    using entry = hvx_ipv6_ll_st;
};
template <>
struct table<MPLS_LEAF_STR> {
    using entry = label_ufib_leaf_fields_st;
};
template <>
struct table<L2VPN_LDI_STR> {
    using entry = label_ufib_leaf_fields_st;
};

}  // namespace fwd
