// Prefixes into and out of the trees. The FIB table fixes a key's width, so `key_len` is not looked at.
#include "dpa/tables/handlers.h"
#include "dpa/tables/oor.h"
#include "lookup/fib.h"
#include "tables/numbers.h"

namespace fwd {

namespace {

static_assert(tree_pool_full == DPA_FIB_MTRIE_NO_MEMORY);

// The three names of each tree that is served.
struct served_tree {
    u32 tree_id;
    u32 table_id;
    plu_table_id_e fib_table;
};

constexpr served_tree served_trees[] = {
    {DPA_TREE_IPV4, HVY_TID_IPV4, IPV4_TABLE_ID},
    {DPA_TREE_IPV6, HVY_TID_IPV6, IPV6_TABLE_ID},
    {DPA_TREE_IPM4, HVY_TID_IPM4, IPV4_MCAST_TABLE_ID},
    {DPA_TREE_IPM6, HVY_TID_IPM6, IPV6_MCAST_TABLE_ID},
};

std::optional<plu_table_id_e> fib_table_by(u32 served_tree::*name, u32 value) {
    for (const served_tree& tree : served_trees)
        if (tree.*name == value) return tree.fib_table;
    return std::nullopt;
}

}  // namespace

bool dpa_handle_insert_tree_entry(const dpa_msg_view& rx, dpa_msg_t& tx) {
    const auto request = rx.body<dpa_insert_tree_entry_t>();
    const auto table = fib_table_by(&served_tree::tree_id, request.tree_id);
    if (!table) return dpa_error(tx, DPA_ERR_TREE_INSERT, {DPA_FIB_ERROR_INVALID_TREE});

    const bytes_view key = rx.after<dpa_insert_tree_entry_t>();
    if (const dpa_fib_rc rc =
            vekfib_insert(*table, request.leaf_index, request.vrf_id, request.mask_len, key))
        return dpa_error(tx, DPA_ERR_TREE_INSERT, {rc});
    return dpa_check_mtrie_oor_status(true, tx);
}

bool dpa_handle_remove_tree_entry(const dpa_msg_view& rx, dpa_msg_t& tx) {
    const auto request = rx.body<dpa_remove_tree_entry_t>();
    const auto table = fib_table_by(&served_tree::tree_id, request.tree_id);
    if (!table) return dpa_error(tx, DPA_ERR_TREE_INSERT, {DPA_FIB_ERROR_INVALID_TREE});

    const bytes_view key = rx.after<dpa_remove_tree_entry_t>();
    if (const dpa_fib_rc rc = vekfib_remove(*table, request.vrf_id, request.mask_len, key))
        return dpa_error(tx, DPA_ERR_TREE_REMOVE, {rc});
    return dpa_check_mtrie_oor_status(false, tx);
}

bool dpa_handle_del_all_table_entry(const dpa_msg_view& rx, dpa_msg_t& tx) {
    const auto request = rx.body<dpa_req_del_all_table_entry>();
    const auto table = fib_table_by(&served_tree::table_id, request.table_id);
    if (!table) return dpa_error(tx, DPA_ERR_INVALID_TABLE, {request.table_id});
    vekfib_del_all(*table, request.vrf_id);
    return no_reply;
}

}  // namespace fwd
