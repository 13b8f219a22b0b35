// IPv4 fragmentation, for the simplest of packets and interfaces. All others are the control plane's.
#pragma once

#include "npu/env.h"

namespace fwd {

// Both go by `tx_adj`, `egr_uidb` and `egr_port_id`.
bool can_fragment(env_t env, const ipv4_hdr_st& ip);

// The fragments leave as copies, and the packet itself ends.
void send_fragments(env_t env, const ipv4_hdr_st& ip, u32 length);

}  // namespace fwd
