#include "lookup/fib.h"

#include <algorithm>
#include <string>

#include "base/log.h"
#include "base/log_runs.h"
#include "base/text.h"

namespace fwd {

mtrie_mem_pool_st* mtrie_mem_pool;

namespace {

constexpr std::string_view no_tree_text = "Could not find the mtrie control";

dpa_fib_rc fib_rc(mtrie_return_code rc) {
    switch (rc) {
    case MTRIE_NO_CONTROL: return DPA_FIB_MTRIE_NO_CONTROL;
    case MTRIE_NODE_INVALID: return DPA_FIB_MTRIE_NODE_INVALID;
    case MTRIE_CONTROL_INVALID: return DPA_FIB_MTRIE_CONTROL_INVALID;
    case MTRIE_POOL_INVALID: return DPA_FIB_MTRIE_POOL_INVALID;
    case MTRIE_NO_MEMORY: return DPA_FIB_MTRIE_NO_MEMORY;
    case MTRIE_LEAF_INDEX_INVALID: return DPA_FIB_MTRIE_LEAF_INDEX_INVALID;
    case MTRIE_LEAF_NOT_PRESENT_ON_DELETE: return DPA_FIB_MTRIE_LEAF_NOT_PRESENT_ON_DELETE;
    case MTRIE_INSANE_PREFIX: return DPA_FIB_MTRIE_INSANE_PREFIX;
    default: return DPA_FIB_NO_ERROR;
    }
}

std::string tree_text(u32 table_id, u32 vrf) {
    return fmt::format("table_id: {} ({}) vrf_id: {} ", table_id, plu_tables[table_id].name, vrf);
}

struct outcome {
    dpa_fib_rc rc = DPA_FIB_NO_ERROR;
    std::string reason;
};

// Inserts the prefix with the leaf, or removes it if there is no leaf.
outcome change_prefix(u32 table_id, u32 vrf, u32 prefix_len, bytes_view prefix, const u32* leaf) {
    mtrie_control_st* tree = vekfib_find_tree(table_id, vrf);
    if (!tree) return {DPA_FIB_NO_MTRIE, std::string(no_tree_text)};
    if (prefix_len > tree->key_size)
        return {DPA_FIB_INVALID_PREFIX_LEN,
                fmt::format("Invalid prefix length({}): greater than maximum allowed value: {}", prefix_len,
                            tree->key_size)};

    u8 key[mtrie_max_key_bytes] = {};
    const size_t key_bytes = tree->key_size / 8;
    std::copy_n(prefix.begin(), std::min(prefix.size(), key_bytes), key);
    // The tree takes the removal of a default route that it does not hold as done; the control plane is
    // told that it was not there, as for any other length.
    const bool absent_default = !leaf && prefix_len == 0 && !tree->default_leaf;
    const dpa_fib_rc rc = absent_default ? DPA_FIB_MTRIE_LEAF_NOT_PRESENT_ON_DELETE
                          : leaf         ? fib_rc(mtrie_insert_prefix(*tree, key, prefix_len, *leaf))
                                         : fib_rc(mtrie_delete_prefix(*tree, key, prefix_len));
    if (rc == DPA_FIB_NO_ERROR) return {};
    return {rc, fmt::format(" rc: {} {}prefix_len: {} {} prefix: {}", u32{rc}, tree_text(table_id, vrf),
                            prefix_len, leaf ? fmt::format("leaf_index: {}", *leaf) : "",
                            hex_text({key, key_bytes}))};
}

}  // namespace

int vekfib_init(bytes_span block) {
    mtrie_mem_pool = mtrie_init_mem_pool(block);
    if (!mtrie_mem_pool) return 1;
    for (u32 id = 0; id < std::size(plu_tables); id++) {
        const mtrie_plu_table_st& table = plu_tables[id];
        if (table.max_num_of_mtries > 0 && table.table_start_index != mtrie_mem_pool->num_mtrie_controls)
            return 2;
        for (u32 vrf = 0; vrf < table.max_num_of_mtries; vrf++)
            if (!mtrie_init(*mtrie_mem_pool, plu_table_has_skip_nodes(id), table.prefix_len)) return 3;
    }
    return 0;
}

mtrie_control_st* vekfib_find_tree(u32 table_id, u32 mtrie_selector) {
    if (!mtrie_mem_pool || table_id >= std::size(plu_tables)) return nullptr;
    const mtrie_plu_table_st& table = plu_tables[plu_tables[table_id].trees_of];
    if (mtrie_selector >= table.max_num_of_mtries) return nullptr;
    return &mtrie_mem_pool->mtrie_control[table.table_start_index + mtrie_selector];
}

dpa_fib_rc vekfib_insert(u32 table_id, u32 leaf_index, u32 mtrie_selector, u32 prefix_len,
                         bytes_view prefix) {
    const auto [rc, reason] = change_prefix(table_id, mtrie_selector, prefix_len, prefix, &leaf_index);
    // A full pool refuses every prefix that follows, so a run of them is one line and a count.
    if (rc != DPA_FIB_NO_ERROR)
        log_refusal(fmt::format("prefix insert {} {} {}", table_id, mtrie_selector, u32{rc}),
                    fmt::format("Failed to insert prefix to mtrie:{}{}\n", reason,
                                rc == DPA_FIB_MTRIE_NO_MEMORY
                                    ? " (the pool of prefix trees is full, and `plu` in `agent` sizes it)"
                                    : ""));
    return rc;
}

dpa_fib_rc vekfib_remove(u32 table_id, u32 mtrie_selector, u32 prefix_len, bytes_view prefix) {
    const auto [rc, reason] = change_prefix(table_id, mtrie_selector, prefix_len, prefix, nullptr);
    // A prefix that is not held is the control plane's mistake, not the tree's: it is refused, and logged
    // as information.
    if (rc == DPA_FIB_MTRIE_LEAF_NOT_PRESENT_ON_DELETE)
        log_info("Failed to remove prefix from mtrie:{}\n", reason);
    else if (rc != DPA_FIB_NO_ERROR)
        log_error("Failed to remove prefix from mtrie:{}\n", reason);
    return rc;
}

dpa_fib_rc vekfib_del_all(u32 table_id, u32 mtrie_selector) {
    mtrie_control_st* tree = vekfib_find_tree(table_id, mtrie_selector);
    const dpa_fib_rc rc = tree ? fib_rc(mtrie_del_all(*tree)) : DPA_FIB_NO_MTRIE;
    if (rc != DPA_FIB_NO_ERROR)
        log_error("Failed to delete all mtrie:{}\n",
                  tree ? tree_text(table_id, mtrie_selector) : no_tree_text);
    return rc;
}

}  // namespace fwd
