// The route of a multicast packet, in a VRF or in a bridge domain: its (S,G) entry if it has one, else the
// longest (*,G) prefix that covers its group.
#pragma once

#include "lookup/hash/search.h"
#include "npu/family.h"
#include "tables/ipmc/physical.h"
#include "tables/l2mc/physical.h"
#include "tables/memory.h"

namespace fwd {

// `leaf_field` is where the (S,G) table's entries hold the route's index.
template <str_numbers_en Leaves, plu_table_id_e Tree, str_numbers_en Routes, class Address>
FWD_INLINE const entry_of<Routes>* multicast_route_search(const Address& source, const Address& group,
                                                          u32 domain, auto domain_field, auto leaf_field) {
    using key_f = key_of<Leaves>;
    key_f key{};
    key.set(key_f::S, std::bit_cast<decltype(key[key_f::S])>(source))
        .set(key_f::G, std::bit_cast<decltype(key[key_f::G])>(group))
        .set(domain_field, domain);
    if (const auto* const leaf = hash_find<Leaves>(key)) return table_entry<Routes>((*leaf)[leaf_field]);

    const u32 leaf = vekfib_lookup<Tree>(domain, bytes_of(group).data());
    return leaf ? table_entry<Routes>(leaf & leaf_field.mask()) : nullptr;
}

// Both answer null if there is no route, or if its index lies outside the table.

template <class Family>
FWD_INLINE const ipmc_route_st* ipmc_route_search(const typename Family::header& ip, u16 vrf_id) {
    constexpr str_numbers_en leaves = Family::multicast_routes;
    return multicast_route_search<leaves, Family::multicast_table, IPM4_NODE_STR>(
        ip.src, ip.dst, vrf_id, key_of<leaves>::vrf_id, ipmc_leaf_st::node_addr);
}

template <class Family>
FWD_INLINE const l2mc_route_st* l2mc_route_search(const typename Family::address& source,
                                                  const typename Family::address& group, u32 bd_id) {
    constexpr str_numbers_en leaves = Family::l2_multicast_routes;
    return multicast_route_search<leaves, Family::l2_multicast_table, L2MC_DTR_STR>(
        source, group, bd_id, key_of<leaves>::bd_id, l2mc_leaf_st::mli);
}

}  // namespace fwd
