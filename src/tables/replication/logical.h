// Replication nodes and point-to-multipoint copies as the control plane sends them.
#pragma once

#include "tables/common.h"

namespace fwd {

struct hvx_repnode_st : record<hvx_repnode_st, 44> {
    NESTED(hvx_lptr_t, next, 0);
    FIELD(key, 16, 0, 32);
    FIELD(base_offset, 20, 0, 16);
    FIELD(highwater_mark, 22, 0, 8);
    FIELD(client_id, 23, 0, 8);
    ARRAY(bitmask, 24, 0, 32, 5);
};

struct p2mp_mpls_ole_key_t : record<p2mp_mpls_ole_key_t, 12> {
    FIELD(olist_index, 0, 0, 16);
    FIELD(mpls_lbl, 4, 0, 32);
};

struct p2mp_mpls_ole_res_t : record<p2mp_mpls_ole_res_t, 80> {
    FIELD(rldi_ole, 0, 1, 1);
    FIELD(p2mp_backup_drop, 0, 2, 1);
    FIELD(p2mp_imp_null, 1, 0, 8);
    NESTED(hvx_lptr_t, nrldi_ptr, 4);
    NESTED(hvx_lptr_t, rldi_ptr, 20);
    NESTED(hvx_lptr_t, lsp_stats_ptr, 60);
    FIELD(label_raw_hash, 76, 0, 32);
};

template <>
struct logical_table<HVY_TID_REPNODE_IPM4> {
    using key = hvx_lptr_t;
    using result = hvx_repnode_st;
};
template <>
struct logical_table<HVY_TID_REPNODE_IPM6> : logical_table<HVY_TID_REPNODE_IPM4> {};
template <>
struct logical_table<HVY_TID_REPNODE_P2MP> : logical_table<HVY_TID_REPNODE_IPM4> {};
template <>
struct logical_table<HVY_TID_REPNODE_L2MC> : logical_table<HVY_TID_REPNODE_IPM4> {};
template <>
struct logical_table<HVY_TID_REPNODE_L2FL> : logical_table<HVY_TID_REPNODE_IPM4> {};
template <>
struct logical_table<HVY_TID_P2MP_MPLS_LPBCK> {
    using key = p2mp_mpls_ole_key_t;
    using result = p2mp_mpls_ole_res_t;
};

}  // namespace fwd
