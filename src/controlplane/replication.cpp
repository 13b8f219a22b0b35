/*
 * Packs the states of copies into replication nodes and links the nodes into a chain in
 * consecutive entries.
 */
#include "controlplane/replication.h"

#include "tables/mapping.h"

namespace fwd {

hvx_repnode_st replication_node(str_numbers_en table, u32 key, std::span<const u8> states, u16 first_copy) {
    using f = hvx_repnode_st;
    f node{};
    node.set(f::key, key)
        .set(f::client_id, table - REPNODE_IPM4_STR + 1)
        .set(f::base_offset, first_copy)
        .set(f::highwater_mark, states.size());
    // Each state takes two bits, sixteen to a word: copy 17 lands in bits 2 and 3 of word 1. A
    // state above 3 would spill into its neighbour.
    for (u32 i = 0; i < states.size(); ++i)
        node.set(f::bitmask[i / 16], node[f::bitmask[i / 16]] | u32{states[i]} << i % 16 * 2);
    return node;
}

hvx_lptr_t add_replication_chain(control_plane& cp, str_numbers_en table, u32 key,
                                 const std::vector<u8>& states, u32 per_node) {
    const hvy_tid_id_e id = hvy_tid_of(table);
    // 100 states at 80 a node need 2 nodes, the second with 20 states from copy 80 on. No states
    // still need one node, so that there is a root to return.
    const u32 nodes = std::max<u32>(1, (states.size() + per_node - 1) / per_node);
    const u32 root = cp.allocate(id, nodes);
    for (u32 n = nodes; n--;) {  // from the end, so that no node leads to one that is not there yet
        const auto rest = std::span(states).subspan(n * per_node);
        auto node =
            replication_node(table, key, rest.first(std::min<size_t>(per_node, rest.size())), n * per_node);
        if (n + 1 < nodes) node.set(hvx_repnode_st::next, hvx_lptr_t::of(root + n + 1));
        cp.write(id, root + n, bytes_of(node));
    }
    return hvx_lptr_t::of(root);
}

}  // namespace fwd
