// Load information: the equal-cost paths between a leaf and its adjacencies, and their label stacks.
//
// The paths of a group are consecutive entries. A recursive one (R-LDI) leads to another group; a
// non-recursive one (NR-LDI) to the adjacencies of one next hop.
#pragma once

#include "tables/label.h"
#include "tables/table.h"

namespace fwd {

inline constexpr unsigned max_ecmp_paths = 64;

struct rldi_fields_st : record<rldi_fields_st, 16> {
    FIELD(lbl_or_sid_offset, 3, 0, 3);
    FIELD(ext_lspa_ptr_valid, 3, 3, 1);
    FIELD(nrldi_fast, 3, 4, 1);
    FIELD(nrldi, 3, 5, 1);  // `ldi_ptr` leads to NR-LDIs
    FIELD(first_rldi, 3, 6, 1);
    FIELD(ext_lspa_or_srv6a, 3, 7, 1);
    FIELD(ldi_ptr, 4, 0, 24);
    FIELD(ldi_num_paths, 4, 24, 7);
    FIELD(srv6_rldi, 4, 31, 1);
    FIELD(bgp_next_hop, 8, 0, 32);
    NESTED(mpls_label_st, selected_label, 12);  // towards a single path
    FIELD(ext_lspa_ptr, 12, 0, 24);             // towards several
    FIELD(label_block_offset, 15, 0, 8);
    FIELD(sid_block_offset, 15, 0, 8);
};
using rldi_f = rldi_fields_st;

// Where a flag and its view share a name, `nrldi_f::mldp` is the flag and `nrldi_f::mldp::lmdt` a field.
struct nrldi_st : record<nrldi_st, 32> {
    NESTED(mpls_label_st, local_label, 0);
    FIELD(srv6i_valid, 3, 0, 1);
    FIELD(sr_te_lspa_valid, 3, 1, 1);
    FIELD(ldi_collapsed, 3, 2, 1);
    FIELD(local_label_valid, 3, 3, 1);
    FIELD(label_2_valid, 3, 4, 1);
    FIELD(label_1_valid, 3, 5, 1);
    FIELD(ldp_bkup_label_valid, 3, 6, 1);
    FIELD(coherency_always_1, 3, 7, 1);
    FIELD(pbts, 12, 0, 1);
    FIELD(nh_id_valid, 12, 1, 1);
    FIELD(bvi, 12, 2, 1);
    FIELD(ipldp_frr_te, 12, 3, 1);
    FIELD(pwhe_nrldi, 12, 4, 1);
    FIELD(mldp, 12, 5, 1);
    FIELD(rx_adj, 12, 6, 1);
    FIELD(te_ip_frr_adj, 12, 7, 1);
    FIELD(egress_ifhandle, 16, 0, 32);  // unless collapsed
    NESTED(mpls_label_st, output_label, 20);
    FIELD(label_stats_index, 24, 0, 24);
    FIELD(srv6i_ptr, 29, 0, 24);         // with `srv6i_valid`
    FIELD(sr_dm_stats_valid, 31, 2, 1);  // without

    // Policy-based tunnel selection.
    struct pbts_ldi {
        FIELD(ecmp_size, 4, 0, 8);
        FIELD(nrldi_base, 5, 0, 24);
        FIELD(pbts_ldi_base, 9, 0, 24);
    };
    struct sr_te {
        FIELD(bkup_tx_adj_ptr, 5, 0, 24);
        FIELD(rx_adj_ptr, 9, 0, 24);
        FIELD(tx_adj_ptr, 13, 0, 24);
        FIELD(lspa_ptr, 29, 0, 24);         // with `sr_te_lspa_valid`
        FIELD(bkup_rx_adj_ptr, 29, 0, 24);  // without
    };
    // A tunnel or a protected path (`te_ip_frr_adj`).
    struct te_nh {
        FIELD(nhindex, 4, 0, 24);                    // with `nh_id_valid`
        NESTED(mpls_label_st, backup_ldp_label, 4);  // without
        FIELD(do_not_inc_stats_ing, 7, 0, 1);
        FIELD(uturn_check, 7, 1, 1);
        FIELD(is_mp_in_nrldi, 7, 2, 1);
        FIELD(bu_sr6i_valid, 7, 3, 1);
        FIELD(te_nh_adj_ptr, 9, 0, 24);
        FIELD(bu_sr6i_ptr, 13, 0, 24);
    };
    // The repair labels of a protected path without SRv6.
    struct frr {
        NESTED(mpls_label_st, pq_label, 28);
        FIELD(sr_bkup_lbl_vld, 31, 3, 1);
        SPLIT3(sr_bkup_lbl, (31, 4, 4), (27, 0, 8), (23, 0, 8));
        FIELD(sr_bkup_lbl_lo, 31, 4, 4);
        FIELD(sr_bkup_lbl_mid, 27, 0, 8);
        FIELD(sr_bkup_lbl_hi, 23, 0, 8);
    };
    struct non_te {
        FIELD(nhindex, 4, 0, 24);                  // with `nh_id_valid`
        NESTED(mpls_label_st, output_label_2, 4);  // with `igp_multi_label_push`
        FIELD(rx_adj_ptr, 9, 0, 24);
        FIELD(tx_adj_ptr, 13, 0, 24);
        NESTED(mpls_label_st, output_label_3, 28);
        FIELD(label_3_valid, 31, 6, 1);
        FIELD(igp_multi_label_push, 31, 7, 1);
    };
    // The receive adjacency folded into a `non_te` entry (`ldi_collapsed`).
    struct collapsed {
        FIELD(out_label_invalid, 7, 0, 1);
        FIELD(drop, 7, 1, 1);
        FIELD(lag, 7, 2, 1);
        FIELD(tunnel_over_tunnel, 7, 3, 1);
        NESTED(mpls_label_st, mp_label, 16);
        FIELD(lag_id, 28, 0, 16);        // with `lag`
        FIELD(rx_adj_field, 28, 0, 16);  // without: the output queue
        SPLIT3(egr_ifhandle, (30, 0, 16), (27, 0, 8), (23, 0, 8));
        FIELD(egr_ifhandle_lo, 30, 0, 16);
        FIELD(egr_ifhandle_mid, 27, 0, 8);
        FIELD(egr_ifhandle_hi, 23, 0, 8);
    };
    struct mldp {
        FIELD(rpf_id, 4, 0, 24);
        FIELD(segmc, 7, 0, 1);
        FIELD(lmdt, 8, 0, 32);
        FIELD(encap_id, 13, 0, 24);
        FIELD(v6_vrf_id, 28, 0, 16);
        FIELD(v4_vrf_id, 30, 0, 16);
    };
};
using nrldi_f = nrldi_st;

// The labels of up to six recursive paths: 20 bits each, back to back, most significant bit first.
struct external_lspa_st : record<external_lspa_st, 16> {
    static constexpr unsigned max_labels = 6;
    ARRAY(label_valid, 15, 0, 1, max_labels);

    // Past the last label it reads 0.
    FWD_INLINE u32 label(size_t i) const {
        return i < max_labels ? load_be<u32>(bytes + first_byte(i)) >> shift(i) & label_mask : 0;
    }
    // Into a place that is still empty.
    void add_label(size_t i, u32 label) {
        if (i >= max_labels) return;
        u8* place = bytes + first_byte(i);
        store_be<u32>(place, load_be<u32>(place) | (label & label_mask) << shift(i));
        set(label_valid[i], 1);
    }

private:
    static constexpr u32 label_mask = 0xfffff;
    static constexpr size_t first_byte(size_t i) { return i * 20 / 8; }
    static constexpr unsigned shift(size_t i) { return i % 2 ? 8 : 12; }
};

// The label stack of a segment-routed tunnel, outermost first. That of its protection path is the next entry.
struct sr_te_lspa_fields_st : record<sr_te_lspa_fields_st, 32> {
    FIELD(coherency_always_1, 0, 7, 1);
    FIELD(num_of_labels, 1, 0, 8);
    ARRAY_OF(mpls_label_st, labels, 2, 10);
};

template <>
struct table<R_LDI_STR> {
    using entry = rldi_fields_st;
};
template <>
struct table<NR_LDI_STR> {
    using entry = nrldi_st;
};
template <>
struct table<EXT_LSPA_STR> {
    using entry = external_lspa_st;
};
template <>
struct table<SR_TE_LSPA_STR> {
    using entry = sr_te_lspa_fields_st;
};

}  // namespace fwd
