// The FIB front end: one pool of prefix trees, in which every prefix table has a tree for each VRF at a
// fixed place. The agent changes them by table id and VRF; the packet path searches them.
#pragma once

#include "lookup/mtrie/lookup.h"

namespace fwd {

// A global table id and its VPN table id name the same trees.
enum plu_table_id_e : u32 {
    IPV4_TABLE_ID,
    IPV6_TABLE_ID,
    IPV4_MCAST_TABLE_ID,
    MPLS_TABLE_ID,
    IPV4_VPN_TABLE_ID,
    IPV4_MCAST_VPN_TABLE_ID,
    MCAST_ENCAP_TABLE_ID,
    L2FIB_TABLE_ID,
    IPV6_MCAST_TABLE_ID,
    L2TP_TABLE_ID,
    IPV6_VPN_TABLE_ID,
    IPV6_MCAST_VPN_TABLE_ID,
    L2M4_G_TABLE_ID,
    L2M6_G_TABLE_ID,
};

struct mtrie_plu_table_st {
    std::string_view name;
    u32 table_start_index;
    u32 max_num_of_mtries;
    u16 prefix_len;  // the key size in bits
    plu_table_id_e
        trees_of;  // the table whose trees serve this id; a global table's own tree only holds a place
};

// clang-format off
inline constexpr mtrie_plu_table_st plu_tables[] = {
    {"IPV4_TABLE_ID",               0,     1,  32, IPV4_VPN_TABLE_ID},
    {"IPV6_TABLE_ID",               1,     1, 128, IPV6_VPN_TABLE_ID},
    {"IPV4_MCAST_TABLE_ID",         2,     1,  32, IPV4_MCAST_VPN_TABLE_ID},
    {"MPLS_TABLE_ID",               0,     0,   0, MPLS_TABLE_ID},
    {"IPV4_VPN_TABLE_ID",           3, 16384,  32, IPV4_VPN_TABLE_ID},
    {"IPV4_MCAST_VPN_TABLE_ID", 16387, 16384,  32, IPV4_MCAST_VPN_TABLE_ID},
    {"MCAST_ENCAP_TABLE_ID",        0,     0,   0, MCAST_ENCAP_TABLE_ID},
    {"L2FIB_TABLE_ID",              0,     0,   0, L2FIB_TABLE_ID},
    {"IPV6_MCAST_TABLE_ID",     32771,     1, 128, IPV6_MCAST_VPN_TABLE_ID},
    {"L2TP_TABLE_ID",               0,     0,   0, L2TP_TABLE_ID},
    {"IPV6_VPN_TABLE_ID",       32772, 16384, 128, IPV6_VPN_TABLE_ID},
    {"IPV6_MCAST_VPN_TABLE_ID", 49156, 16384, 128, IPV6_MCAST_VPN_TABLE_ID},
    {"L2M4_G_TABLE_ID",         65540, 10240,  32, L2M4_G_TABLE_ID},
    {"L2M6_G_TABLE_ID",         75780, 10240, 128, L2M6_G_TABLE_ID},
};
// clang-format on

// IPv4 unicast trees have no skip links, which lets their lookup run without a branch.
constexpr bool plu_table_has_skip_nodes(u32 table_id) {
    return plu_tables[table_id].trees_of != IPV4_VPN_TABLE_ID;
}

extern mtrie_mem_pool_st* mtrie_mem_pool;  // null before vekfib_init

// ---- The packet path

// A VRF beyond the table's limit gets tree 0, which nothing can write, so that its lookups miss.
template <plu_table_id_e Table>
FWD_INLINE const mtrie_control_st& vekfib_tree(u32 vrf) {
    constexpr mtrie_plu_table_st table = plu_tables[plu_tables[Table].trees_of];
    return mtrie_mem_pool->mtrie_control[vrf < table.max_num_of_mtries ? table.table_start_index + vrf : 0];
}

// `address` is in network order, as it stands in the packet.
template <plu_table_id_e Table>
FWD_INLINE mtrie_leaf_index_st vekfib_lookup(u32 vrf, const u8* address) {
    if constexpr (plu_table_has_skip_nodes(Table))
        return mtrie_lookup_in_step(vekfib_tree<Table>(vrf), address);
    return mtrie_lookup_in_step_v4(vekfib_tree<Table>(vrf), address);
}

// Set each context to {&vekfib_tree<Table>(vrf), address}; its leaf comes back in best_so_far. A walk of
// 32-bit keys takes `leaf_steps` with each leaf (mtrie_lookup_batch_v4).
template <plu_table_id_e Table, class LeafSteps = mtrie_no_leaf_steps>
FWD_INLINE void vekfib_lookup_batch(std::span<mtrie_lookup_context_t> lookups,
                                    const LeafSteps& leaf_steps = {}) {
    if constexpr (!plu_table_has_skip_nodes(Table))
        mtrie_lookup_batch_v4(lookups, leaf_steps);
    else if constexpr (plu_tables[Table].prefix_len == 128)
        mtrie_lookup_batch_v6(lookups);
    else
        mtrie_lookup_batch(lookups);
}

// ---- The agent

enum dpa_fib_rc : u32 {
    DPA_FIB_NO_ERROR,
    DPA_FIB_ERROR_INVALID_TREE,
    DPA_FIB_NO_MTRIE,
    DPA_FIB_INVALID_PREFIX_LEN,
    DPA_FIB_INSERT_FAILURE,
    DPA_FIB_REMOVE_FAILURE,
    DPA_FIB_MTRIE_NO_CONTROL,
    DPA_FIB_MTRIE_NODE_INVALID,
    DPA_FIB_MTRIE_CONTROL_INVALID,
    DPA_FIB_MTRIE_POOL_INVALID,
    DPA_FIB_MTRIE_NO_MEMORY,
    DPA_FIB_MTRIE_LEAF_INDEX_INVALID,
    DPA_FIB_MTRIE_LEAF_NOT_PRESENT_ON_DELETE,
    DPA_FIB_MTRIE_INSANE_PREFIX,
};

// The size of the block that the "plu" setting asks for.
constexpr size_t vekfib_pool_bytes(u32 plu_mib) { return size_t{plu_mib ? plu_mib : 1024} << 20; }

// Lays the pool over the block, which it keeps, and creates every tree. Returns 0, or 1 if the block cannot
// hold a pool (an empty one cannot), 2 if the tables' places do not add up, 3 if there are too many trees.
int vekfib_init(bytes_span block);

// Null if the table or the VRF has no tree.
mtrie_control_st* vekfib_find_tree(u32 table_id, u32 mtrie_selector);

// Failures are logged. `prefix` is cut or zero-extended to the table's key size. Inserting a prefix that is
// held replaces its leaf; removing one that is not held fails with DPA_FIB_MTRIE_LEAF_NOT_PRESENT_ON_DELETE.
dpa_fib_rc vekfib_insert(u32 table_id, u32 leaf_index, u32 mtrie_selector, u32 prefix_len, bytes_view prefix);
dpa_fib_rc vekfib_remove(u32 table_id, u32 mtrie_selector, u32 prefix_len, bytes_view prefix);
dpa_fib_rc vekfib_del_all(u32 table_id, u32 mtrie_selector);

}  // namespace fwd
