// Tags a subscriber's DNS queries for a DNS service: an EDNS0 option with the interface's device
// identifier is appended to each.
#pragma once

#include "npu/env.h"

namespace fwd {

// For the IPv4 packet at `network_start`. A tagged packet has moved: that and `pkt_start` follow it.
void process_bng_dns_connector(env_t env);

}  // namespace fwd
