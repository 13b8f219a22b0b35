// The chains of nodes that the replication engine walks, and the copies of a point-to-multipoint label.
#pragma once

#include "tables/table.h"

namespace fwd {

// The table that holds the chain of a client.
constexpr str_numbers_en repnode_table(u8 client_id) {
    constexpr str_numbers_en tables[] = {UNDEF_STR,        REPNODE_IPM4_STR, REPNODE_IPM6_STR,
                                         REPNODE_P2MP_STR, REPNODE_L2MC_STR, REPNODE_L2FL_STR};
    return client_id < std::size(tables) ? tables[client_id] : UNDEF_STR;
}

struct repnode_st : record<repnode_st, 32> {
    FIELD(next, 0, 0, 32);  // 0 ends the chain
    FIELD(key, 4, 0, 32);   // by client: a route, a bridge domain or a label
    FIELD(client_id, 8, 0, 8);
    FIELD(highwater_mark, 9, 0, 8);
    FIELD(base_offset, 10, 0, 16);
    ARRAY(bitmask, 12, 0, 32, 5);
};

struct p2mp_ole_key_st : record<p2mp_ole_key_st, 6> {
    FIELD(label, 0, 0, 32);
    FIELD(copy_num, 4, 0, 16);
};

struct p2mp_ole_st : record<p2mp_ole_st, 16> {
    FIELD(lsp_stats_ptr, 0, 0, 24);
    FIELD(p2mp_imp_null, 3, 5, 1);
    FIELD(p2mp_backup_drop, 3, 6, 1);
    FIELD(rldi_ole, 3, 7, 1);
    FIELD(raw_hash, 8, 0, 32);
    FIELD(rldi_ptr, 12, 0, 32);   // with `rldi_ole`
    FIELD(nrldi_ptr, 12, 0, 32);  // without
};

template <>
struct table<REPNODE_IPM4_STR> {
    using entry = repnode_st;
};
template <>
struct table<REPNODE_IPM6_STR> : table<REPNODE_IPM4_STR> {};
template <>
struct table<REPNODE_P2MP_STR> : table<REPNODE_IPM4_STR> {};
template <>
struct table<REPNODE_L2MC_STR> : table<REPNODE_IPM4_STR> {};
template <>
struct table<REPNODE_L2FL_STR> : table<REPNODE_IPM4_STR> {};
template <>
struct table<P2MP_MPLS_OLE_STR> {
    using key = p2mp_ole_key_st;
    using entry = p2mp_ole_st;
};

}  // namespace fwd
