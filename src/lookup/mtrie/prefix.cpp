/*
 * Finds prefixes by walking down from the root, using up the key bytes that each link covers.
 * Exact lookups rest on mtrie_descend, and the address lookup repeats them for ever shorter
 * lengths. The sanity test and the sanitizer share one mask for the bits after a prefix.
 */
#include "lookup/mtrie/prefix.h"

#include <algorithm>

namespace fwd {

static bool all_zero(const u8* first, const u8* last) {
    return std::all_of(first, last, [](u8 byte) { return byte == 0; });
}

bool mtrie_prefix_is_sane(u16 key_size, const u8* key, u16 prefix_len) {
    // Returning here for a full-length prefix also keeps `edge` from pointing past the key.
    if (prefix_len >= key_size) return prefix_len == key_size;
    const u8* edge = key + prefix_len / 8;
    // For a /12 the edge is byte 1 and the mask 0x0F; for a /16 it is byte 2 and 0xFF, so that
    // whole byte must be zero.
    return (*edge & 0xFF >> prefix_len % 8) == 0 && all_zero(edge + 1, key + key_size / 8);
}

void mtrie_prefix_sanitize(u16 key_size, u8* key, u16 prefix_len) {
    if (prefix_len >= key_size) return;
    u8* edge = key + prefix_len / 8;
    *edge &= ~(0xFF >> prefix_len % 8);
    std::fill(edge + 1, key + key_size / 8, 0);
}

mtrie_place mtrie_descend(const mtrie_control_st& mtrie, const u8* key, u16 prefix_len) {
    mtrie_node_st* node = mtrie.root;
    unsigned bits = prefix_len;
    while (bits > 8) {
        const auto entry = node->lookup_entry[*key].load();
        const unsigned stride = 1 + entry.skip_node_size;
        // A prefix that ends within the skipped bytes must stop above the link. With one byte
        // skipped the stride is 2: a /24 goes on if key[1] is zero and has 8 bits left, but a /16
        // stops with 16 bits left, and an insert then splits the link.
        if (!entry.next_node || bits <= 8 * stride || !all_zero(key + 1, key + stride)) break;
        node = &mtrie.mem_pool->mem_page(entry.next_node);
        key += stride;
        bits -= 8 * stride;
    }
    return {*node, *key, bits};
}

mtrie_leaf_index_st mtrie_lookup_exact(const mtrie_control_st& mtrie, const u8* key, u16 prefix_len) {
    // The zero-length prefix lives in the control, not in a node, and mtrie_descend needs at least
    // one bit.
    return prefix_len == 0 ? mtrie.default_leaf : mtrie_descend(mtrie, key, prefix_len).held_leaf();
}

std::optional<mtrie_route> mtrie_address_lookup_exact(const mtrie_control_st& mtrie, const u8* dest) {
    // One descent per length, so up to 33 for a 32-bit key. The counter is signed so that the loop
    // can end after length 0.
    for (int length = mtrie.key_size; length >= 0; length--) {
        mtrie_route route{.prefix_len = u16(length), .leaf = mtrie_lookup_exact(mtrie, dest, length)};
        if (!route.leaf) continue;
        std::copy_n(dest, mtrie.key_size / 8, route.key.data());
        mtrie_prefix_sanitize(mtrie.key_size, route.key.data(), length);
        return route;
    }
    return std::nullopt;
}

}  // namespace fwd
