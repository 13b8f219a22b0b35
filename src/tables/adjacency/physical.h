// Where a forwarding chain ends: at ingress in a receive adjacency, which says where in the fabric the
// packet goes, and at egress in a transmit adjacency, which holds its rewrite. A traffic-engineering next
// hop stands before the two when the path is a tunnel or is protected.
//
// Where a flag and its view share a name, `txadj_f::pwhe` is the flag and `txadj_f::pwhe::vc_ll` a field.
#pragma once

#include "tables/label.h"
#include "tables/table.h"

namespace fwd {

struct rxadj_fields_st : record<rxadj_fields_st, 16> {
    FIELD(hw_np_port, 1, 0, 8);
    FIELD(gre_ipv6_transport, 2, 2, 1);
    FIELD(gre_adj, 2, 3, 1);
    FIELD(rx_drop, 2, 4, 1);
    FIELD(rx_punt, 2, 5, 1);
    FIELD(rp_destined, 2, 6, 1);
    FIELD(rx_adj_null0, 2, 7, 1);
    FIELD(rx_lag_adj, 2, 8, 1);
    FIELD(rx_lag_hash_en, 2, 9, 1);
    FIELD(wtrqs_en, 2, 10, 1);
    FIELD(adj_down, 2, 11, 1);
    FIELD(cgn_enabled, 2, 12, 1);
    FIELD(pwhe, 2, 13, 1);
    FIELD(iptunl_adj, 2, 14, 1);
    FIELD(remote_rack, 2, 15, 1);
    FIELD(vqi_voq, 4, 0, 24);  // the output queue, when no view applies
    FIELD(if_handle, 8, 0, 32);

    // A bundle (`rx_lag_adj`).
    struct lag {
        FIELD(rhb_hash_select, 0, 0, 8);  // with `wtrqs_en`
        FIELD(lag_hash, 0, 0, 8);         // with `rx_lag_hash_en`
        FIELD(lag_id, 5, 0, 16);
    };
    struct gre {
        FIELD(gre_rhb_1, 0, 0, 8);
        FIELD(vrf_id, 5, 0, 16);
        FIELD(gre_rhb_2, 7, 0, 8);
        FIELD(gre_encap_index, 12, 0, 24);  // with `gre_ipv6_transport`
        FIELD(ip_dst, 12, 0, 32);           // without
    };
    struct pwhe {
        FIELD(pwhe_vc_ll, 5, 0, 24);
        FIELD(vc_hash, 12, 0, 32);
    };
};
using rxadj_f = rxadj_fields_st;

// A next-hop index entry: the first half of a transmit adjacency, which is enough for an Ethernet
// rewrite. It is read as `txadj_fields_st::from_bytes(entry.bytes)`.
struct txadj_part1_st : record<txadj_part1_st, 16> {};

struct txadj_fields_st : record<txadj_fields_st, 32> {
    NESTED(txadj_part1_st, part1, 0);
    FIELD(uidb_index, 0, 0, 16);
    FIELD(lisp_adj, 2, 0, 1);
    FIELD(gre_adj, 2, 1, 1);
    FIELD(pwhe, 2, 2, 1);
    FIELD(tx_drop, 2, 3, 1);
    FIELD(tx_punt, 2, 4, 1);
    FIELD(tx_adj_null0, 2, 5, 1);
    FIELD(pppoe_adj, 2, 6, 1);
    FIELD(invalid, 2, 7, 1);
    FIELD(coherency_always_1, 2, 8, 1);
    FIELD(gre_ipv6_transport, 2, 9, 1);
    FIELD(nhindex, 2, 10, 1);
    FIELD(ipinip_adj, 2, 11, 1);
    FIELD(df_copy, 2, 12, 1);
    FIELD(df, 2, 13, 1);
    FIELD(pwhe_cw, 2, 14, 1);
    FIELD(iptunl_adj, 2, 15, 1);
    FIELD(adj_stats_index, 4, 0, 24);
    FIELD(pwhe_vc11, 4, 28, 1);
    FIELD(pexa_bvi, 4, 29, 1);
    FIELD(v4ov6, 4, 30, 1);
    FIELD(tos_reflect, 4, 31, 1);
    FIELD(l3_mtu, 12, 0, 16);
    SPLIT_MAC(dest_mac, 8, 4, 14);  // in the views `eth` and `pwhe`
    FIELD(dest_mac_ms, 8, 0, 32);
    FIELD(dest_mac_ls, 14, 0, 16);

    struct eth {
        FIELD(ifhandle, 16, 0, 32);
        FIELD(pppoe_sid, 22, 0, 16);
        FIELD(remote_vni, 24, 0, 24);
    };
    struct pwhe {
        NESTED(mpls_label_st, vc_ll, 20);
        NESTED(mpls_label_st, vc_ol, 24);
        FIELD(vc_hash, 28, 0, 32);
    };
    // GRE and IP in IP.
    struct gre {
        FIELD(gre_key, 8, 0, 32);
        FIELD(gre_rhb_1, 14, 0, 8);
        FIELD(gre_key_present, 15, 0, 1);
        FIELD(vrf_id, 16, 0, 16);
        FIELD(ttl, 18, 0, 8);
        FIELD(gre_rhb_2, 19, 0, 8);
        FIELD(gre_encap_index, 20, 0, 24);  // with `gre_ipv6_transport`
        FIELD(ip_src, 20, 0, 32);           // without
        FIELD(ip_dst, 24, 0, 32);
        FIELD(tos, 29, 0, 8);
        FIELD(encap_checksum, 30, 0, 16);
    };
    // No adjacency at all, but the addresses of a tunnel over IPv6.
    struct gre_encap {
        BYTES(gre_ipv6_src, 0, 16);
        BYTES(gre_ipv6_dst, 16, 16);
    };
    struct lisp {
        FIELD(nonce_map_ver, 8, 0, 24);
        FIELD(flags, 8, 24, 3);
        FIELD(I, 8, 27, 1);
        FIELD(V, 8, 28, 1);
        FIELD(E, 8, 29, 1);
        FIELD(L, 8, 30, 1);
        FIELD(N, 8, 31, 1);
        FIELD(vrf_id, 14, 0, 16);
        FIELD(lisp_instance_id, 16, 0, 32);
        FIELD(encap_checksum, 20, 0, 16);
        FIELD(tos, 23, 0, 8);
        FIELD(rloc_src, 24, 0, 32);
        FIELD(rloc_dst, 28, 0, 32);
    };
    // The backup path of a collapsed leaf.
    struct collapsed {
        NESTED(mpls_label_st, local_label, 8);
        FIELD(out_label_invalid, 11, 0, 1);
        FIELD(nh_id_valid, 11, 1, 1);
        FIELD(drop, 11, 2, 1);
        FIELD(lag, 11, 3, 1);
        FIELD(lag_id, 14, 0, 16);        // with `lag`
        FIELD(rx_adj_field, 14, 0, 16);  // without: the output queue
        FIELD(nhindex, 16, 0, 24);
        NESTED(mpls_label_st, output_label, 20);
        FIELD(ifhandle, 24, 0, 32);
    };
};
using txadj_f = txadj_fields_st;

struct te_nh_adjacency_st : record<te_nh_adjacency_st, 32> {
    FIELD(rx_adj_ptr, 0, 0, 24);
    FIELD(nhid_valid, 3, 0, 1);
    FIELD(sr_te_head_srlg, 3, 1, 1);
    FIELD(srv6i_valid, 3, 3, 1);
    FIELD(tp_path_ss, 3, 4, 1);
    FIELD(tunnel_over_tunnel, 3, 5, 1);
    FIELD(te_nh_incomplete, 3, 6, 1);
    FIELD(coherency_always_1, 3, 7, 1);
    FIELD(srv6i_ptr, 5, 0, 24);        // with `srv6i_valid`, which also means that there are no labels
    FIELD(lspa_nr_ldi_ptr, 5, 0, 24);  // without
    NESTED(mpls_label_st, te_local_label, 13);
    NESTED(mpls_label_st, te_tunnel_label, 16);
    NESTED(mpls_label_st, merge_point_label, 19);
    FIELD(path_ss_ptr, 22, 0, 24);
    FIELD(nhindex, 25, 0, 24);
    FIELD(te_nh_stats_ptr, 28, 0, 24);

    // The head of a segment-routed tunnel (`sr_te_head_srlg`).
    struct sr_te {
        FIELD(nrldih, 4, 0, 8);
        FIELD(ecmp_size, 8, 0, 8);
        FIELD(nr_ldi_ptr, 9, 0, 24);
    };
    // Any other, SRv6 included.
    struct rsvp {
        FIELD(tx_adj_ptr, 9, 0, 24);
        SPLIT3(bu_te_nh_adj_ptr, (12, 0, 8), (8, 0, 8), (4, 0, 8));
        FIELD(bu_te_nh_adj_ptr_low, 12, 0, 8);
        FIELD(bu_te_nh_adj_ptr_mid, 8, 0, 8);
        FIELD(bu_te_nh_adj_ptr_high, 4, 0, 8);
    };
};
using te_nh_f = te_nh_adjacency_st;

template <>
struct table<RX_ADJ_STR> {
    using entry = rxadj_fields_st;
};
template <>
struct table<TX_ADJ_STR> {
    using entry = txadj_fields_st;
};
template <>
struct table<NHINDEX_STR> {
    using entry = txadj_part1_st;
};
template <>
struct table<TE_NH_ADJ_STR> {
    using entry = te_nh_adjacency_st;
};

}  // namespace fwd
