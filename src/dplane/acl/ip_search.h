// The search of an IP packet's access list, in line, so that each way that searches costs no call.
#pragma once

#include "dplane/acl/acl.h"
#include "dplane/classify/keys.h"

namespace fwd {

namespace acl_search {

// The line of `list` that the packet matches, 0 if none. The common list comes first, if the interface has
// it; its last line hands over to the interface's own.
template <class Header>
FWD_INLINE u32 match_ip(env_view env, acl_info_st list, const Header& ip, const ip_l4_info_st& l4, u8 ttl) {
    constexpr logical_tcam_id_e tcam = family_of<Header>::acl_tcam;
    // Lists that compare only what the packed key holds are searched by it, with no full key built.
    if constexpr (std::is_same_v<Header, ipv4_hdr_st>) {
        const classification_entry_t& own = classification_entry<tcam>(list[acl_info_st::acl_id]);
        const bool common = list[acl_info_st::acl_common];
        const classification_entry_t& first = common ? classification_entry<tcam>(common_acl_group) : own;
        if (is_packed_ipv4_acl(own) && is_packed_ipv4_acl(first)) [[likely]] {
            alignas(16) u8 packed[sizeof(__m128i)];
            store_le<__m128i>(packed, packed_ip_key(ip, l4));
            u32 match = common ? search_packed_ipv4_acl(first, packed) : 0;
            if (!match || match & common_acl_continue) match = search_packed_ipv4_acl(own, packed);
            return match & tcam_result_index_mask;
        }
    }
    auto key = ip_key(env, ip, l4, ttl);
    key.set(key.acl_info, list);

    u32 match =
        list[acl_info_st::acl_common] ? search_linear(classification_entry<tcam>(common_acl_group), key) : 0;
    if (!match || match & common_acl_continue)
        match = search_linear(classification_entry<tcam>(list[acl_info_st::acl_id]), key);
    return match & tcam_result_index_mask;
}

// And keeps it.
template <class Header>
FWD_INLINE void search_ip(env_t env, acl_info_st list, const Header& ip, const ip_l4_info_st& l4, u8 ttl) {
    keep_match(env->classify.acl, match_ip(env, list, ip, l4, ttl));
    env->orig_dscp = ip.traffic_class();
}

}  // namespace acl_search

// The receiving interface's `list` at ingress, searched for the packet at `network_start`.
template <class Family>
FWD_INLINE void ip_ing_acl_search(env_t env, acl_info_st list) {
    const auto& ip = ip_header<Family>(env);
    acl_search::search_ip(env, list, ip, upper_layer(env, ip), env->orig_ttl_or_hlim);
}

}  // namespace fwd
