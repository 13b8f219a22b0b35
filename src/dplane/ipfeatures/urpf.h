// Reverse-path checks: a packet is dropped unless its source has a route (loose mode) that leads back out
// of the receiving interface (strict mode), or its label's path may arrive there.
#pragma once

#include "npu/family.h"

namespace fwd {

// Judges by `src_leaf`; a packet whose source leaf was not read fails.
template <class Family>
feature_rc_e ip_ing_urpf(env_t env);
// Whether the packet `ip` passes the check of the interface `interface`, the one at `uidb_index` that
// received it, by `source`, the leaf that its source's lookup found (null if none); which ip_ing_urpf asks
// of `ing_uidb` and `src_leaf`, and of which a packet that fails is counted and dropped there. But for
// IPv6's neighbours, whose link-local sources pass whatever the leaf where the destination's leaf is for
// the router.
template <class Family>
bool ip_urpf_source_passes(const ip_ufib_leaf_st* source, const uidb_ing_st& interface, u32 uidb_index,
                           const typename Family::header& ip);

// Judge by `label_leaf`. The first part turns away labels that lead along no path and starts the search
// for the path's interfaces; the last one finishes it.
feature_rc_e mpls_ing_rpf_part_1(env_t env);
feature_rc_e mpls_ing_rpf_part_3(env_t env);

}  // namespace fwd
