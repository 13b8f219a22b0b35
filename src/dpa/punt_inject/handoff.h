// Turns inject messages into packets for "vek-ingress". Each batch goes to one worker, and the workers
// take turns. The buffers come from a reserve, so the control plane is heard while traffic empties the pool.
#pragma once

#include "host/node.h"
#include "protocol/bodies.h"

namespace fwd {

inline constexpr u32 max_inject_batch = 64;

// Wires the way from the hand-off node to "vek-ingress".
void dpa_vpp_punt_inj_init();

// The messages have sound heads. Returns how many of them became packets; the others are counted.
u32 dpa_vpp_handle_inject(vlib_node_runtime_t& node, std::span<const dpa_punt_inj_t> messages);

std::string format_dpa_inject_trace(const vlib_node_runtime_t& node, const vlib_buffer_t& buffer);

}  // namespace fwd
