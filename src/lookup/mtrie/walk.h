// Diagnostics: visiting every prefix of a tree, and checking trees and pool against their counters.
// Both run on the updating thread.
#pragma once

#include <functional>

#include "lookup/mtrie/prefix.h"

namespace fwd {

// Each may be left out. None may change the tree.
struct mtrie_walk_callbacks {
    std::function<void(const mtrie_control_st&)> mtrie;  // once, first
    std::function<void(const mtrie_node_st&)> mnode;     // before the node's prefixes
    std::function<void(const mtrie_route&)> leaf;        // every prefix but the default
};

// Node by node, parents first: a node's prefixes by length and then by value, which is not address order.
mtrie_return_code mtrie_walk(const mtrie_control_st& mtrie, const mtrie_walk_callbacks& callbacks = {});

// Walks every tree, and holds the pages they account for against those the pool has handed out.
mtrie_return_code mtrie_mem_pool_sanity_check(const mtrie_mem_pool_st& pool);

}  // namespace fwd
