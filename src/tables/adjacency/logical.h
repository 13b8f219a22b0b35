// Adjacencies and next hops as the control plane describes them. Flags choose among the views.
#pragma once

#include "tables/common.h"

namespace fwd {

// Where in the fabric an adjacency lies: a range of output queues, or a bundle.
struct vqi_or_lagid_st : record<vqi_or_lagid_st, 8> {
    // `vqi_base` and `lag_id` are the same 16 bits, so a flag outside this record, such as
    // `rx_LAG_adj` or `collapsed_bkup::lag`, has to say which of them was meant.
    FIELD(vqi_base, 0, 0, 16);
    FIELD(vqi_range, 4, 0, 32);
    FIELD(lag_id, 0, 0, 16);
};

struct rx_adj_st : record<rx_adj_st, 43> {
    FIELD(rx_null0, 0, 0, 1);
    FIELD(rx_punt, 0, 1, 1);
    FIELD(rx_drop, 0, 2, 1);
    FIELD(rp_destined, 0, 3, 1);
    FIELD(iptunl_adj, 0, 4, 1);
    FIELD(gre_adj, 0, 5, 1);
    FIELD(rx_LAG_adj, 1, 0, 1);
    FIELD(rx_lag_hash_en, 1, 1, 1);
    FIELD(wtrqs_en, 1, 2, 1);
    FIELD(pwhe, 1, 3, 1);
    FIELD(adj_down, 1, 4, 1);
    FIELD(remote_rack, 1, 5, 1);
    FIELD(cgn_en, 1, 6, 1);
    FIELD(gre_ipv6_transport, 2, 0, 1);
    NESTED(vqi_or_lagid_st, vqi_or_lagid, 4);
    FIELD(ifhandle, 36, 0, 32);
    // Read only with `wtrqs_en`, and then the translation accepts just 1 and 2.
    FIELD(rhb_offset, 40, 0, 8);
    FIELD(lag_hash, 41, 0, 8);

    // `gre_encap_index` fills bytes 12 to 27 and so covers `gre_ip_dst`. `vrf_id` and `vpls_rhb`
    // start at byte 28, clear of both, and hold for either transport.
    struct gre {
        NESTED(hvx_lptr_t, gre_encap_index, 12);  // with `gre_ipv6_transport`
        FIELD(gre_ip_dst, 12, 0, 32);             // without
        FIELD(vrf_id, 28, 0, 16);
        FIELD(vpls_rhb, 32, 0, 32);
    };
    // Both fields fall on the bytes of `gre::gre_encap_index`, so one record cannot carry this
    // view and the GRE view together.
    struct pwhe {
        FIELD(pwhe_vc_ll, 12, 0, 32);
        FIELD(vc_hash, 16, 0, 32);
    };
};

// Bytes 0 to 23 are common to all adjacencies. The views start at byte 24 and overlap one another,
// so a field of a view has meaning only under its flag.
struct tx_adj_st : record<tx_adj_st, 110> {
    FIELD(tx_null0, 0, 0, 1);
    FIELD(tx_punt, 0, 1, 1);
    FIELD(tx_drop, 0, 2, 1);
    FIELD(adj_complete, 0, 4, 1);
    FIELD(pppoe_adj, 0, 5, 1);
    FIELD(iptunl_adj, 0, 6, 1);
    FIELD(gre_adj, 0, 7, 1);
    FIELD(lisp_adj, 1, 1, 1);
    FIELD(pwhe, 1, 2, 1);
    FIELD(pwhe_cw, 1, 3, 1);
    FIELD(ipinip_adj, 1, 4, 1);
    FIELD(pwhe_vc11, 1, 5, 1);
    FIELD(invalid, 1, 7, 1);
    FIELD(collapsed_bkup, 2, 0, 1);
    FIELD(pexa_bvi, 2, 1, 1);
    FIELD(is_v4v6_shared, 2, 2, 1);
    FIELD(uidb_index, 4, 0, 16);
    FIELD(l3_mtu, 6, 0, 16);
    NESTED(hvx_lptr_t, adj_stats_index, 8);
    BYTES(dest_mac, 24, 6);  // in the views `eth` and `pwhe`
    // Stands behind all the views, at the record's last two bytes, and is read only with
    // `pppoe_adj`.
    FIELD(pppoe_sid, 108, 0, 16);

    struct eth {
        FIELD(remote_vni, 32, 0, 32);
    };
    // The labels start at byte 30, straight after the six bytes of `dest_mac`, which this view
    // uses as well.
    struct pwhe {
        NESTED(mpls_label_type, vc_local_label, 30);
        NESTED(mpls_label_type, vc_pw_label, 35);
        FIELD(vc_hash, 40, 0, 32);
    };
    // The IPv4 addresses (bytes 24 to 31) and the IPv6 addresses (bytes 32 to 63) do not overlap,
    // unlike in the physical entry.
    struct gre {
        FIELD(gre_ip_src, 24, 0, 32);
        FIELD(gre_ip_dst, 28, 0, 32);
        BYTES(gre_ipv6_src, 32, 16);
        BYTES(gre_ipv6_dst, 48, 16);
        FIELD(gre_encap_checksum, 64, 0, 16);
        FIELD(vrf_id, 66, 0, 16);
        FIELD(vpls_rhb, 68, 0, 32);
        FIELD(gre_key, 72, 0, 32);
        FIELD(gre_tos, 76, 0, 8);
        FIELD(gre_ttl, 77, 0, 8);
        NESTED(hvx_lptr_t, gre_encap_index, 79);
        FIELD(gre_key_present, 95, 0, 1);
        FIELD(gre_ipv6_transport, 95, 1, 1);
        // Turns the record into a bare pair of IPv6 tunnel addresses. The translation tests this
        // bit before it looks at any view flag. That works because no other view has a field in
        // byte 95, which must therefore stay zero in them.
        FIELD(program_gre_encap_table, 95, 2, 1);
        FIELD(gre_df, 96, 0, 1);
        FIELD(gre_tos_reflect, 96, 1, 1);
        FIELD(gre_df_copy, 96, 2, 1);
    };
    struct lisp {
        // The five single bits and the three of `flags` fill byte 24 exactly, the byte where
        // `dest_mac` starts in other views.
        FIELD(N, 24, 0, 1);
        FIELD(L, 24, 1, 1);
        FIELD(E, 24, 2, 1);
        FIELD(V, 24, 3, 1);
        FIELD(I, 24, 4, 1);
        FIELD(flags, 24, 5, 3);
        FIELD(nonce_map_version, 28, 0, 32);
        FIELD(vrf_id, 32, 0, 16);
        FIELD(tos, 34, 0, 8);
        FIELD(lisp_instance_id, 36, 0, 32);
        FIELD(rloc_src, 60, 0, 32);
        FIELD(rloc_dst, 64, 0, 32);
        FIELD(rloc_encap_checksum, 100, 0, 16);
        FIELD(df, 104, 0, 1);
        FIELD(tos_reflect, 104, 1, 1);
    };
    // `lag` says how to read `vqi_or_lagid`, and `nh_id_valid` whether `nhindex` is to be used.
    struct collapsed_bkup {
        FIELD(drop, 24, 0, 1);
        FIELD(lag, 24, 1, 1);
        FIELD(nh_id_valid, 24, 2, 1);
        NESTED(vqi_or_lagid_st, vqi_or_lagid, 28);
        FIELD(if_handle, 36, 0, 32);
        FIELD(nhindex, 40, 0, 32);
        NESTED(mpls_label_type, local_label, 44);
        NESTED(mpls_label_type, output_label, 49);
    };
};

// Has the field names of `tx_adj_st` for what the two have in common, at other offsets.
// `set_tx_interface` is a template over both records and finds the fields by name, so a rename
// here has to be made there too.
struct nhindex_st : record<nhindex_st, 33> {
    FIELD(tx_null0, 0, 0, 1);
    FIELD(tx_punt, 0, 1, 1);
    FIELD(tx_drop, 0, 2, 1);
    FIELD(adj_complete, 0, 3, 1);
    FIELD(is_v4v6_shared, 0, 4, 1);
    FIELD(uidb_index, 1, 0, 16);
    FIELD(l3_mtu, 3, 0, 16);
    NESTED(hvx_lptr_t, adj_stats_index, 5);
    BYTES(dest_mac, 21, 6);
};

struct te_nh_adj_st : record<te_nh_adj_st, 164> {
    FIELD(te_nh_incomplete, 0, 0, 1);
    FIELD(tunnel_over_tunnel, 0, 1, 1);
    FIELD(mpls_tp_path_ss, 0, 2, 1);
    // `sr_te_head` and `srlg` end up in one hardware flag, which selects the segment-routing
    // layout of the entry.
    FIELD(sr_te_head, 0, 5, 1);
    FIELD(srlg, 0, 6, 1);
    FIELD(srv6_info_valid, 0, 7, 1);
    FIELD(nhid_valid, 1, 0, 1);
    NESTED(hvx_lptr_t, rx_adj_ptr, 2);
    NESTED(hvx_lptr_t, tx_adj_ptr, 18);
    NESTED(hvx_lptr_t, path_ss_ptr, 34);
    NESTED(hvx_lptr_t, bu_te_nh_adj_ptr, 50);
    NESTED(mpls_label_type, TE_local_label, 66);
    NESTED(mpls_label_type, TE_tunnel_label, 71);
    NESTED(mpls_label_type, TE_merge_point_label, 76);
    NESTED(hvx_lptr_t, te_nh_stats_ptr, 86);
    NESTED(hvx_lptr_t, nr_ldi_ptr, 102);
    NESTED(hvx_lptr_t, lspa_nr_ldi_ptr, 118);
    NESTED(hvx_lptr_t, srv6_info_ptr, 134);
    FIELD(nhindex, 152, 0, 32);
    // Becomes the ECMP size, and only for an entry with `sr_te_head` or `srlg`.
    FIELD(num_entry, 156, 0, 8);
};

template <>
struct logical_table<HVY_TID_RX_ADJ> {
    using key = hvx_lptr_t;
    using result = rx_adj_st;
};
template <>
struct logical_table<HVY_TID_TX_ADJ> {
    using key = hvx_lptr_t;
    using result = tx_adj_st;
};
// The one table here whose key is a plain number and not a handle, which is why it has a key
// translator of its own.
template <>
struct logical_table<HVY_TID_NHINDEX> {
    using key = u32;
    using result = nhindex_st;
};
template <>
struct logical_table<HVY_TID_TE_NH> {
    using key = hvx_lptr_t;
    using result = te_nh_adj_st;
};

}  // namespace fwd
