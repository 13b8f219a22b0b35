// A circuit's VLAN tags: the operations that it applies in either direction, and the filters by which it
// makes sure that what leaves it is its own.
//
// An operation moves the frame's addresses, and with them its start and its lengths; `network_start`
// stays. It does not ask whether what it pops or translates is a tag, only that it lies within the frame.
#pragma once

#include "npu/env_view.h"

namespace fwd {

// For the frame at `pkt_start`, by `ing_uidb` and its extension, or by the records given.
feature_rc_e l2_ing_vlan_ops(env_t env);
feature_rc_e l2_ing_vlan_ops(env_t env, const uidb_ing_st& circuit, const uidb_ext_ing_st& extension);

// For the frame at `l2_start`, by `egr_uidb` or the record given.
feature_rc_e l2_egr_vlan_ops(env_t env);
feature_rc_e l2_egr_vlan_ops(env_t env, const uidb_egr_st& circuit);

// What the operations of a direction would make of the frame at `frame` whose header is `l2_hdr_len` bytes
// long, and lies whole in its first buffer, with nothing changed: whether they would work on the frame's own
// tags alone (each tag that they pop or change within its header, and room in front for those they push),
// and by how much the header would grow. Where they work, the operations above have no failure.
struct tag_plan {
    bool works;
    i32 growth;
};
tag_plan plan_ingress_tags(env_view env, const uidb_ing_st& circuit, const uidb_ext_ing_st& extension,
                           const u8* frame, u32 l2_hdr_len);
tag_plan plan_egress_tags(env_view env, const uidb_egr_st& circuit, const u8* frame, u32 l2_hdr_len);

// Before those the frame must have the tags that the circuit expects; after them, tags by which the port
// would give it to this circuit.
feature_rc_e l2_egr_efp_pre_filter(env_t env);
feature_rc_e l2_egr_efp_post_filter(env_t env);

}  // namespace fwd
