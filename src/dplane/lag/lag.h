// Choosing the member of a bundle. The ingress stage chooses by a hash and sends the member's number across
// the fabric; the egress stage turns that number, or a hash of its own, into a port.
#pragma once

#include <optional>

#include "dplane/egress_pass.h"
#include "tables/xid/physical.h"

namespace fwd {

// ---- Ingress

struct lag_member {
    u8 lagm;  // its number in the bundle
    u32 vqi;  // its queue
};

// Without an answer, the packet has been dropped.
std::optional<lag_member> lag_process_common_ing(env_t env, u16 lag_id, u16 lag_hash);

// The queue of the member that has been chosen.
u32 lag_member_queue(u16 lag_id, u8 lagm);

// For a routed packet whose `rx_adj` is a bundle: writes the member into the fabric header. The adjacency
// may replace the flow's hash with a fixed one, or with that of one of the packet's addresses.
feature_rc_e lag_process_l3_adj_ing(env_t env, const u8* l3_hdr, fabric_hdr_st& fab, u32 raw_hash);

// ---- Egress

struct lag_selector {
    u32 value;
    bool use_hash;  // else it is the member's number
};

// Sets `egr_port_id`, or answers the counter under which the caller must drop the packet.
[[nodiscard]] std::optional<counter> base_egr_lag_process(env_t env, u16 lag_id, lag_selector selector);

// For the bundle of `egr_uidb`. These two drop the packet if there is no member for it.
feature_rc_e l3_egr_lag_process(env_t env, egr_pass pass);

// A frame to the attachment circuit `destination`. An injected one has its punt/inject header in front, and
// any other its Layer 2 fabric header.
feature_rc_e l2_egr_lag_process(env_t env, const xid_result_st& destination, bool injected);

}  // namespace fwd
