// Load information and label stacks as the control plane describes them. Flags choose among the views.
#pragma once

#include "tables/adjacency/logical.h"
#include "tables/common.h"

namespace fwd {

// Lays out recursive and non-recursive load information and the label stacks that go with them.
// The records refer to one another, to adjacencies and to counters by handle, and all four tables
// here are keyed by a handle too. Some fields lie over the same bytes, so a reader must look at
// the flags or the path count before choosing which to read.
struct r_ldi_entry_st : record<r_ldi_entry_st, 68> {
    FIELD(ext_lspa, 0, 0, 1);
    FIELD(first_rldi, 0, 5, 1);
    FIELD(is_nrldi, 1, 1, 1);
    FIELD(ext_lspa_ptr_valid, 1, 2, 1);
    FIELD(coll_bgp_label_valid, 1, 3, 1);
    FIELD(sr6a_valid, 1, 4, 1);
    FIELD(label_offset, 2, 0, 8);
    FIELD(sr6a_sid_offset, 3, 0, 8);
    NESTED(hvx_lptr_t, next_ptr, 4);
    FIELD(num_paths, 20, 0, 8);
    FIELD(bgp_next_hop, 21, 0, 32);
    // This offset and the next have a byte each here, but the physical entry keeps both at byte 15
    // and so has room for one of them.
    FIELD(label_block_offset, 46, 0, 8);
    FIELD(sr6a_block_offset, 47, 0, 8);
    NESTED(mpls_label_type, selected_label, 48);  // towards a single path
    // Starts at the same byte as `selected_label`, so writing one overwrites the other. The handle
    // ends just before `label_or_extlspa`.
    NESTED(hvx_lptr_t, ext_lspa_ptr, 48);         // towards several
    FIELD(label_or_extlspa, 64, 0, 32);
};

// Flags fill the first bytes, followed by labels and then, from byte 36, by a region that the
// nested views interpret in different ways. Fields from byte 190 on lie beyond every view.
struct nrldi_entry_st : record<nrldi_entry_st, 320> {
    FIELD(local_label_valid, 0, 0, 1);
    FIELD(label_1_valid, 0, 1, 1);
    FIELD(label_2_valid, 0, 2, 1);
    FIELD(label_3_valid, 0, 3, 1);
    FIELD(igp_multi_label_push, 0, 4, 1);
    FIELD(bvi, 0, 5, 1);
    FIELD(sr_bkup_lbl_valid, 0, 6, 1);
    FIELD(backup_label_valid, 0, 7, 1);
    FIELD(pq_label_valid, 1, 0, 1);
    FIELD(te_lfa_adj, 1, 1, 1);
    FIELD(mldp, 1, 3, 1);
    FIELD(pwhe_dummy_nrldi, 1, 4, 1);
    FIELD(nh_id_valid, 1, 5, 1);
    FIELD(collapsed, 1, 7, 1);
    FIELD(rx_LAG_adj, 2, 0, 1);
    FIELD(tunnel_over_tunnel, 2, 1, 1);
    FIELD(drop, 2, 2, 1);
    FIELD(pbts, 2, 3, 1);
    FIELD(sr_te_ldi, 2, 4, 1);
    FIELD(sr_te_lspa_valid, 2, 5, 1);
    FIELD(segmented_multicast, 3, 0, 1);
    FIELD(dm_stats_valid, 3, 1, 1);
    FIELD(igp_local_label, 8, 0, 32);
    ARRAY(output_label, 12, 0, 32, 3);
    FIELD(sr_bkup_label, 24, 0, 32);
    FIELD(backup_label, 28, 0, 32);
    FIELD(pq_label, 32, 0, 32);
    NESTED(hvx_lptr_t, label_stats_index, 190);
    FIELD(ifhandle, 224, 0, 32);
    FIELD(nhindex, 248, 0, 32);
    NESTED(hvx_lptr_t, sr_te_lspa_idx, 252);
    NESTED(hvx_lptr_t, bkup_tx_adj_ptr, 268);
    FIELD(sr6info_prim_valid, 284, 0, 1);
    FIELD(sr6info_bkup_valid, 284, 1, 1);
    NESTED(hvx_lptr_t, sr6info_prim_ptr, 285);
    NESTED(hvx_lptr_t, sr6info_bkup_ptr, 301);

    // The nested views hold no data themselves. Their offsets count from the start of the whole
    // entry, not from the start of the view.
    struct adj_ptr {
        NESTED(hvx_lptr_t, tx_adj_index, 36);
        NESTED(hvx_lptr_t, rx_adj_index, 52);
    };
    // The flags at byte 52 lie where `adj_ptr` has its receive handle, so that handle must not be
    // read from an entry written through this view.
    struct te_lfa_adj_ptr {
        NESTED(hvx_lptr_t, te_nh_adj_ptr, 36);
        FIELD(doNotIncStatsIng, 52, 0, 1);
        FIELD(isMPinNR_LDI, 52, 1, 1);
        FIELD(isIPLDP, 52, 2, 1);
        FIELD(uturn_check, 52, 3, 1);
    };
    // The eight bytes of `vqi_or_lagid` push both handles back: the transmit one is at 44 instead
    // of 36, the receive one at 60 instead of 52.
    struct collapsed {
        NESTED(vqi_or_lagid_st, vqi_or_lagid, 36);
        NESTED(hvx_lptr_t, tx_adj_index, 44);
        NESTED(hvx_lptr_t, rx_adj_index, 60);
    };
    struct mldp {
        FIELD(lmdt, 36, 0, 32);
        FIELD(rpf_id, 40, 0, 32);
        FIELD(v4_vrf_id, 46, 0, 16);
        FIELD(v6_vrf_id, 48, 0, 16);
        FIELD(encap_id, 52, 0, 24);
    };
    // The backup handles follow the inherited pair: the receive handle at 52 takes 16 bytes, so
    // the first backup starts at 68.
    struct sr_te : adj_ptr {
        NESTED(hvx_lptr_t, bkup_tx_adj_index, 68);
        NESTED(hvx_lptr_t, bkup_rx_adj_index, 84);
    };
    // Starts at byte 100, where the last handle of `sr_te` ends, and so overlaps none of the other
    // views.
    struct pbts_ldi {
        NESTED(hvx_lptr_t, nrldi_base, 100);
        NESTED(hvx_lptr_t, pbts_ldi_base, 116);
        FIELD(ecmp_size, 132, 0, 8);
    };
};

// Each label takes five bytes, so label 2 starts at byte 10.
struct ext_lspa_st : record<ext_lspa_st, 30> {
    ARRAY_OF(mpls_label_type, labels, 0, 6);
};

// Flag and label go together by index: entry 3 has its flag at byte 5 and its label at byte 24.
struct sr_te_lspa_type : record<sr_te_lspa_type, 52> {
    ARRAY(label_valid, 2, 0, 8, 10);
    ARRAY(output_label, 12, 0, 32, 10);
};

template <>
struct logical_table<HVY_TID_R_LDI> {
    using key = hvx_lptr_t;
    using result = r_ldi_entry_st;
};
template <>
struct logical_table<HVY_TID_NR_LDI> {
    using key = hvx_lptr_t;
    using result = nrldi_entry_st;
};
template <>
struct logical_table<HVY_TID_EXT_LSPA> {
    using key = hvx_lptr_t;
    using result = ext_lspa_st;
};
template <>
struct logical_table<HVY_TID_SR_TE_LSPA> {
    using key = hvx_lptr_t;
    using result = sr_te_lspa_type;
};

}  // namespace fwd
