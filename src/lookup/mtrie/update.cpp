// Inserts and deletes. What is new is built before it is linked; what is given up stays readable.
#include <deque>

#include "lookup/mtrie/prefix.h"

namespace fwd {
namespace {

// With a page for every key byte in hand, no insert can run short halfway.
constexpr u32 pages_for_an_insert = mtrie_max_key_bytes;

// Like their trees, the statistics are never given back.
std::deque<mtrie_control_stats_st> all_stats;

// ---- Prefixes within one node

// Gives the leaf to every entry in the prefix's range that no longer prefix of the node covers.
void fill_range(mtrie_node_st& node, u8 key_val, unsigned bits, mtrie_leaf_index_st leaf) {
    if (bits == 8) {
        auto entry = node.lookup_entry[key_val].load();
        entry.leaf_index = leaf;
        return node.lookup_entry[key_val].store(entry);
    }
    for (const u8 half : {key_val, u8(key_val | 0x80 >> bits)})
        if (!node.held_leaf(half, bits + 1)) fill_range(node, half, bits + 1, leaf);
}

// Holds `leaf` (0: nothing) for the prefix, and shows lookups `visible` over its range.
void set_prefix(mtrie_node_st& node, u8 key_val, unsigned bits, mtrie_leaf_index_st leaf,
                mtrie_leaf_index_st visible) {
    if (bits < 8) {
        node.btree_node[node.slot(key_val, bits)] = leaf;
        return fill_range(node, key_val, bits, visible);
    }
    auto entry = node.lookup_entry[key_val].load();
    entry.leaf_index = visible;
    entry.exact_match = leaf != 0;
    node.lookup_entry[key_val].store(entry);
}

// True if the prefix is new.
bool mnode_insert_leaf(mtrie_node_st& node, u8 key_val, unsigned bits, mtrie_leaf_index_st leaf) {
    const bool is_new = !node.held_leaf(key_val, bits);
    node.num_leafs += is_new;
    set_prefix(node, key_val, bits, leaf, leaf);
    return is_new;
}

void mnode_delete_leaf(mtrie_node_st& node, u8 key_val, unsigned bits) {
    mtrie_leaf_index_st cover = 0;
    for (unsigned shorter = bits - 1; shorter > 0 && !cover; shorter--)
        cover = node.held_leaf(key_val, shorter);
    node.num_leafs--;
    set_prefix(node, key_val, bits, 0, cover);
}

// ---- Nodes within a tree

// Lookups read the count to choose how to walk the tree.
void count_nodes(mtrie_control_st& mtrie, int change) {
    u32& count = mtrie.stats->total_node_allocated;
    __atomic_store_n(&count, count + change, __ATOMIC_RELAXED);
}

mtrie_node_st& new_node(mtrie_control_st& mtrie, unsigned byte) {
    mtrie_node_st& node = mtrie.mem_pool->take_page();
    node.key_start_bit = 8 * byte + 1;
    count_nodes(mtrie, +1);
    return node;
}

void free_node(mtrie_control_st& mtrie, const mtrie_node_st& node) {
    mtrie.mem_pool->give_back(node);
    count_nodes(mtrie, -1);
}

mtrie_node_st& parent_of(mtrie_control_st& mtrie, const mtrie_node_st& node) {
    return mtrie.mem_pool->mem_page(node.parent_node);
}

mtrie_node_st* child_of(mtrie_control_st& mtrie, const mtrie_node_st& node, u8 key_val) {
    const mtrie_node_index_st index = node.lookup_entry[key_val].load().next_node;
    return index ? &mtrie.mem_pool->mem_page(index) : nullptr;
}

void link(mtrie_control_st& mtrie, mtrie_node_st& parent, u8 key_val, mtrie_node_st& child) {
    auto entry = parent.lookup_entry[key_val].load();
    parent.num_next_node += entry.next_node == 0;
    entry.next_node = mtrie.mem_pool->index_of(child);
    entry.skip_node_size = child.byte() - parent.byte() - 1;
    if (entry.skip_node_size) mtrie.stats->num_skip_nodes[entry.skip_node_size]++;
    parent.lookup_entry[key_val].store(entry);
    child.parent_node = mtrie.mem_pool->index_of(parent);
    child.parent_key_val = key_val;
}

void unlink_and_free(mtrie_control_st& mtrie, const mtrie_node_st& node) {
    mtrie_node_st& parent = parent_of(mtrie, node);
    auto entry = parent.lookup_entry[node.parent_key_val].load();
    entry.next_node = 0;
    entry.skip_node_size = 0;
    parent.lookup_entry[node.parent_key_val].store(entry);
    parent.num_next_node--;
    free_node(mtrie, node);
}

// Builds the way from `node` down to a prefix that ends below it. The last store makes all of it visible.
void grow_branch(mtrie_control_st& mtrie, mtrie_node_st& node, const u8* key, u16 prefix_len,
                 mtrie_leaf_index_st leaf) {
    const unsigned last = (prefix_len - 1) / 8;
    mtrie_node_st* top = &new_node(mtrie, last);
    mnode_insert_leaf(*top, key[last], prefix_len - 8 * last, leaf);
    for (unsigned byte = last - 1; byte > node.byte(); byte--) {
        if (mtrie.allow_skip_nodes && key[byte] == 0) continue;
        mtrie_node_st& above = new_node(mtrie, byte);
        link(mtrie, above, key[byte], *top);
        top = &above;
    }
    // A child that is there already hangs by a skip link, which the branch splits at one of its zero bytes.
    if (mtrie_node_st* old = child_of(mtrie, node, key[node.byte()])) link(mtrie, *top, 0, *old);
    link(mtrie, node, key[node.byte()], *top);
}

// The only child of a node that does no more than pass a zero byte on; otherwise null.
mtrie_node_st* passes_on_to(mtrie_control_st& mtrie, const mtrie_node_st& node) {
    return node.num_leafs == 0 && node.num_next_node == 1 ? child_of(mtrie, node, 0) : nullptr;
}

// Replaces the run of such nodes that begins at `first`, if any, by a skip link.
void bypass(mtrie_control_st& mtrie, mtrie_node_st& first) {
    mtrie_node_st* target = &first;
    while (mtrie_node_st* next = passes_on_to(mtrie, *target)) target = next;
    if (target == &first) return;
    link(mtrie, parent_of(mtrie, first), first.parent_key_val, *target);
    for (mtrie_node_st* node = &first; node != target; node = child_of(mtrie, *node, 0))
        free_node(mtrie, *node);
}

// Gives up the nodes that a delete in `node` has made needless. The root always stays.
void reclaim(mtrie_control_st& mtrie, mtrie_node_st& node) {
    if (&node != mtrie.root && mtrie.allow_skip_nodes) bypass(mtrie, node);
    for (auto* at = &node; at != mtrie.root && !at->num_leafs && !at->num_next_node;
         at = &parent_of(mtrie, *at))
        unlink_and_free(mtrie, *at);
}

// False if a node's count of children is wrong. It recurses no deeper than the key is long.
bool free_children(mtrie_control_st& mtrie, const mtrie_node_st& node) {
    unsigned children = 0;
    for (const auto& cell : node.lookup_entry) children += cell.load().next_node != 0;
    if (children != node.num_next_node) return false;

    for (int key_val = 255; node.num_next_node > 0; key_val--) {
        const mtrie_node_st* child = child_of(mtrie, node, key_val);
        if (!child) continue;
        if (!free_children(mtrie, *child)) return false;
        unlink_and_free(mtrie, *child);
    }
    return true;
}

void set_root(mtrie_control_st& mtrie, mtrie_node_st& root) {
    __atomic_store_n(&mtrie.root, &root, __ATOMIC_RELEASE);
}

// True if there was a default leaf before.
bool set_default_leaf(mtrie_control_st& mtrie, mtrie_leaf_index_st leaf) {
    return __atomic_exchange_n(&mtrie.default_leaf, leaf, __ATOMIC_RELAXED) != 0;
}

}  // namespace

mtrie_return_code mtrie_insert_prefix(mtrie_control_st& mtrie, const u8* key, u16 prefix_len,
                                      mtrie_leaf_index_st leaf) {
    if (leaf == 0) return MTRIE_LEAF_INDEX_INVALID;
    if (mtrie.mem_pool->mem_page_queue.available() < pages_for_an_insert) return MTRIE_NO_MEMORY;
    if (!mtrie.stats) __atomic_store_n(&mtrie.stats, &all_stats.emplace_back(), __ATOMIC_RELEASE);
    if (mtrie.empty()) set_root(mtrie, new_node(mtrie, 0));

    bool is_new = true;
    if (prefix_len == 0)
        is_new = !set_default_leaf(mtrie, leaf);
    else if (!mtrie_prefix_is_sane(mtrie.key_size, key, prefix_len))
        return MTRIE_INSANE_PREFIX;
    else if (const auto place = mtrie_descend(mtrie, key, prefix_len); place.ends_here())
        is_new = mnode_insert_leaf(place.node, place.key_val, place.bits, leaf);
    else
        grow_branch(mtrie, place.node, key, prefix_len, leaf);

    (is_new ? mtrie.stats->leaf_inserts : mtrie.stats->leaf_replaces)++;
    return MTRIE_SUCCESS;
}

mtrie_return_code mtrie_delete_prefix(mtrie_control_st& mtrie, const u8* key, u16 prefix_len) {
    if (mtrie.empty()) return MTRIE_LEAF_NOT_PRESENT_ON_DELETE;
    if (prefix_len == 0) {
        mtrie.stats->leaf_deletes += set_default_leaf(mtrie, 0);
        return MTRIE_SUCCESS;
    }
    if (!mtrie_prefix_is_sane(mtrie.key_size, key, prefix_len)) return MTRIE_INSANE_PREFIX;
    const auto place = mtrie_descend(mtrie, key, prefix_len);
    if (!place.held_leaf()) return MTRIE_LEAF_NOT_PRESENT_ON_DELETE;
    if (place.node.num_leafs == 0) return MTRIE_NODE_INVALID;

    mnode_delete_leaf(place.node, place.key_val, place.bits);
    reclaim(mtrie, place.node);
    mtrie.stats->leaf_deletes++;
    return MTRIE_SUCCESS;
}

mtrie_return_code mtrie_del_all(mtrie_control_st& mtrie) {
    if (mtrie.empty()) return MTRIE_SUCCESS;
    const mtrie_node_st& root = *mtrie.root;
    if (!free_children(mtrie, root) || mtrie.stats->total_node_allocated != 1) return MTRIE_NODE_INVALID;

    set_root(mtrie, mtrie.mem_pool->dummy_node);
    set_default_leaf(mtrie, 0);
    free_node(mtrie, root);
    *mtrie.stats = {};
    return MTRIE_SUCCESS;
}

}  // namespace fwd
