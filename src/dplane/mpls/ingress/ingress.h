// The ways into MPLS ingress. Each takes the packet to its end: across the fabric, into Layer 2 or a
// further pass, to the control plane or to a drop.
#pragma once

#include "npu/env.h"

namespace fwd {

// For two to four labels, of which the top one is not reserved and has a TTL to spare, on an interface of
// the global VRF that has no feature.
void mpls_ing_racetrack(env_t env);

// For up to four labels with a TTL to spare, on any other interface.
void mpls_ing_perf(env_t env, bool global_feature_enabled);

// For any packet. One from a bridge domain brings its QoS state along; one out of a tunnel lies where
// `gre_decap` says, and is received by the tunnel's interface.
enum class mpls_ing_path : u8 { main, bvi, gre_decap };
void mpls_ing_nonperf(env_t env, mpls_ing_path path);

// For the labels at `pkt_start` that the control plane has injected in `vrf_id`. They meet no interface,
// and keep their TTL. Tail processing is the caller's.
void mpls_inward_inj_base(env_t env);

}  // namespace fwd
