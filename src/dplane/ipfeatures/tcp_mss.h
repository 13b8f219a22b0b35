// Lowers the segment size that a TCP connection announces in its SYN, so that its segments fit a path with
// a smaller MTU. A port keeps the limit as one byte, `tcp_mss_l3`, above a floor.
#pragma once

#include "npu/env.h"

namespace fwd {

// Any other packet is left as it is.
void tcp_mss_adjust(env_t env, ipv4_hdr_st& ip, u8 tcp_mss_l3);
void tcp_mss_adjust(env_t env, ipv6_hdr_st& ip, u8 tcp_mss_l3);  // its extension headers have been parsed

}  // namespace fwd
