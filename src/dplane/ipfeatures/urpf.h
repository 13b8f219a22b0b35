// Reverse-path checks: a packet is dropped unless its source has a route (loose mode) that leads back out
// of the receiving interface (strict mode), or its label's path may arrive there.
#pragma once

#include "npu/family.h"

namespace fwd {

// Judges by `src_leaf`; a packet whose source leaf was not read fails.
template <class Family>
feature_rc_e ip_ing_urpf(env_t env);
// Whether the packet `ip`, received on the interface `interface` at `uidb_index`, passes its check by
// `source`, the leaf that the lookup of its source found (null if none). ip_ing_urpf asks this of
// `ing_uidb` and `src_leaf`, and drops a packet that fails; before it, it lets through an IPv6 neighbour's
// link-local source to a destination whose leaf is for the router, whatever the source's leaf.
template <class Family>
bool ip_urpf_source_passes(const ip_ufib_leaf_st* source, const uidb_ing_st& interface, u32 uidb_index,
                           const typename Family::header& ip);

// Judge by `label_leaf`. The first part turns away labels that lead along no path and starts the search
// for the path's interfaces; the last one finishes it.
feature_rc_e mpls_ing_rpf_part_1(env_t env);
feature_rc_e mpls_ing_rpf_part_3(env_t env);

}  // namespace fwd
