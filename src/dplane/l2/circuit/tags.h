// A circuit's VLAN tags: the operations that it applies in either direction, and the filters by which it
// makes sure that what leaves it is its own.
//
// An operation moves the frame's addresses, and with them its start and its lengths; `network_start`
// stays. It does not ask whether what it pops or translates is a tag, only that it lies within the frame.
#pragma once

#include "npu/env.h"

namespace fwd {

// For the frame at `pkt_start`, by `ing_uidb` and its extension.
feature_rc_e l2_ing_vlan_ops(env_t env);

// For the frame at `l2_start`, by `egr_uidb`.
feature_rc_e l2_egr_vlan_ops(env_t env);

// Before those the frame must have the tags that the circuit expects; after them, tags by which the port
// would give it to this circuit.
feature_rc_e l2_egr_efp_pre_filter(env_t env);
feature_rc_e l2_egr_efp_post_filter(env_t env);

}  // namespace fwd
