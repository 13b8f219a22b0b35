// Reverse-path checks: a packet is dropped unless its source has a route (loose mode) that leads back out
// of the receiving interface (strict mode), or its label's path may arrive there.
#pragma once

#include "npu/family.h"

namespace fwd {

// Judges by `src_leaf`; a packet whose source leaf was not read fails.
template <class Family>
feature_rc_e ip_ing_urpf(env_t env);
// Whether the packet passes the check of the receiving interface `interface`, which ip_ing_urpf makes of
// `ing_uidb`. A packet that fails is counted and dropped there.
template <class Family>
bool ip_urpf_passes(env_t env, const uidb_ing_st& interface);

// Judge by `label_leaf`. The first part turns away labels that lead along no path and starts the search
// for the path's interfaces; the last one finishes it.
feature_rc_e mpls_ing_rpf_part_1(env_t env);
feature_rc_e mpls_ing_rpf_part_3(env_t env);

}  // namespace fwd
