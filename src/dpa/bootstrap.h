// The platform's bootstrap file of key=value lines, which says where in the router this node sits and
// how the hosted application is reached. A key that cannot be read is logged.
#pragma once

#include <optional>
#include <string>

#include "base/endian.h"

namespace fwd {

// A node's address on the router's internal network.
constexpr be32 ce_rsi_to_ip(u8 rack, u8 slot, u8 instance) {
    return be32(172u << 24 | rack << 16 | slot << 8 | u8(instance + 1));
}

std::optional<be32> dpa_bootstrap_read_node_address();
std::optional<std::string> dpa_bootstrap_read_tpa_guest_mac();
std::optional<std::string> dpa_bootstrap_read_tpa_intf_name();

}  // namespace fwd
