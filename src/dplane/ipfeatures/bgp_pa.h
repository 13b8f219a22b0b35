// BGP policy accounting: an interface counts its traffic by the index that policy has attached to the
// routes of the destination and of the source.
#pragma once

#include "npu/family.h"

namespace fwd {

// By the leaves that the ingress stage has read.
template <class Family>
void ip_ing_bgp_pa(env_t env);

// By the routes of the packet's own addresses in `vrf_id`, whatever route it follows.
template <class Family>
void ip_egr_bgp_pa(env_t env);

}  // namespace fwd
