// Finding a prefix, rather than an address, in a tree: for updates and diagnostics, on the updating thread.
#pragma once

#include <optional>

#include "lookup/mtrie/mtrie.h"

namespace fwd {

// The deepest node that a prefix of at least one bit reaches, and what is left of the prefix there.
struct mtrie_place {
    mtrie_node_st& node;
    u8 key_val;     // the key byte that the node examines
    unsigned bits;  // of the prefix, from that byte on

    bool ends_here() const { return bits <= 8; }
    mtrie_leaf_index_st held_leaf() const { return ends_here() ? node.held_leaf(key_val, bits) : 0; }
};
mtrie_place mtrie_descend(const mtrie_control_st& mtrie, const u8* key, u16 prefix_len);

// The leaf held for exactly this prefix, or 0. Key bits after the prefix do not count.
mtrie_leaf_index_st mtrie_lookup_exact(const mtrie_control_st& mtrie, const u8* key, u16 prefix_len);

struct mtrie_route {
    std::array<u8, mtrie_max_key_bytes> key;
    u16 prefix_len;
    mtrie_leaf_index_st leaf;
};
// The longest held prefix that covers the address.
std::optional<mtrie_route> mtrie_address_lookup_exact(const mtrie_control_st& mtrie, const u8* dest);

}  // namespace fwd
