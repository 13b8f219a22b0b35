// BGP policy accounting: an interface counts its traffic by the index that policy has attached to the
// routes of the destination and of the source.
#pragma once

#include "npu/family.h"

namespace fwd {

// An interface has four blocks of pairs, behind the first of its own: IPv4 by destination and by source,
// then IPv6 likewise. A route's index chooses the pair within the block.
inline constexpr u32 bgp_pa_pairs_per_block = 64;
enum class bgp_pa_by : u32 { destination, source };

template <class Family>
constexpr u32 bgp_pa_pair(bgp_pa_by by, u32 index) {
    return (2 * Family::is_v6 + u32(by)) * bgp_pa_pairs_per_block + index;
}

// By the leaves that the ingress stage has read.
template <class Family>
void ip_ing_bgp_pa(env_t env);

// By the routes of the packet's own addresses in `vrf_id`, whatever route it follows.
template <class Family>
void ip_egr_bgp_pa(env_t env);

}  // namespace fwd
