/*
 * Walks a tree depth first, reporting nodes and prefixes to the callbacks while checking that the
 * stored counts and links agree. Each node's own prefixes come before its children, and the first
 * contradiction ends the walk. The totals gathered on the way are then compared with the tree's
 * statistics, and the pool check adds up those statistics over all trees to compare them with the
 * pages in use.
 */
#include "lookup/mtrie/walk.h"

namespace fwd {
namespace {

struct mtrie_walk_context_st {
    mtrie_mem_pool_st& pool;
    const mtrie_walk_callbacks& callbacks;
    u32 num_leafs = 0;
    u32 num_mnodes = 0;

    // `route` holds the key bytes that lead to the node. False if the node contradicts itself or a child.
    bool visit(const mtrie_node_st& node, mtrie_route route) {
        if (callbacks.mnode) callbacks.mnode(node);
        num_mnodes++;
        return visit_prefixes(node, route) && visit_children(node, route);
    }

    // The route is passed by value, so the key byte set here does not leak into the walk of the
    // children.
    bool visit_prefixes(const mtrie_node_st& node, mtrie_route route) {
        unsigned count = 0;
        for (unsigned bits = 1; bits <= 8; bits++) {
            // Steps over the distinct values of this length: 0 and 128 for 1 bit, multiples of 32
            // for 3 bits, every value for 8.
            for (unsigned key_val = 0; key_val < 256; key_val += 256 >> bits) {
                route.leaf = node.held_leaf(key_val, bits);
                if (!route.leaf) continue;
                // Tested before the callback, so a prefix beyond the node's count is not reported.
                if (++count > node.num_leafs) return false;
                route.key[node.byte()] = key_val;
                route.prefix_len = 8 * node.byte() + bits;
                if (callbacks.leaf) callbacks.leaf(route);
            }
        }
        num_leafs += count;
        return true;
    }

    bool visit_children(const mtrie_node_st& node, mtrie_route route) {
        unsigned count = 0;
        for (unsigned key_val = 0; key_val < 256; key_val++) {
            const mtrie_node_index_st index = node.lookup_entry[key_val].load().next_node;
            if (!index) continue;
            const mtrie_node_st& child = pool.mem_page(index);
            // A page names just one parent entry, so a page linked from two entries fails at one
            // of them, before it is visited again.
            const bool points_back =
                child.parent_node == pool.index_of(node) && child.parent_key_val == key_val;
            // Bytes that a skip link passes over are not written and keep the zero they started
            // with.
            route.key[node.byte()] = key_val;
            if (++count > node.num_next_node || !points_back || !visit(child, route)) return false;
        }
        return true;
    }
};

}  // namespace

mtrie_return_code mtrie_walk(const mtrie_control_st& mtrie, const mtrie_walk_callbacks& callbacks) {
    // The default leaf is in no node, yet prefixes() counts it, so the total starts at 1 when
    // there is one. It is not passed to callbacks.leaf.
    mtrie_walk_context_st walk{*mtrie.mem_pool, callbacks, mtrie.default_leaf != 0};
    if (callbacks.mtrie) callbacks.mtrie(mtrie);
    if (!walk.visit(*mtrie.root, {})) return MTRIE_NODE_INVALID;
    if (!mtrie.stats) return MTRIE_SUCCESS;

    // An empty tree's walk still visits dummy_node, which is not among its allocated nodes.
    const u32 nodes = mtrie.empty() ? 1 : mtrie.stats->total_node_allocated;
    return walk.num_leafs == mtrie.stats->prefixes() && walk.num_mnodes == nodes ? MTRIE_SUCCESS
                                                                                 : MTRIE_CONTROL_INVALID;
}

mtrie_return_code mtrie_mem_pool_sanity_check(const mtrie_mem_pool_st& pool) {
    u32 pages = 1;  // the zero page
    for (const mtrie_control_st& mtrie : pool.mtrie_control) {
        // Controls not yet dealt out have a null root, and empty trees own no page. Any other tree
        // has statistics, as an insert sets them before the root.
        if (!mtrie.root || mtrie.empty()) continue;
        if (const auto rc = mtrie_walk(mtrie); rc != MTRIE_SUCCESS) return rc;
        pages += mtrie.stats->total_node_allocated;
    }
    // Two trees of 5 and 7 nodes need a count of 13.
    return pages == pool.mem_page_queue.count ? MTRIE_SUCCESS : MTRIE_POOL_INVALID;
}

}  // namespace fwd
