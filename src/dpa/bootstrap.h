// The platform's bootstrap file of key=value lines, which says where in the router this node sits and
// how the hosted application is reached. A key that cannot be read is logged.
#pragma once

#include <optional>
#include <string>

#include "wire/control_ethernet.h"

namespace fwd {

std::optional<be32> dpa_bootstrap_read_node_address();
std::optional<std::string> dpa_bootstrap_read_tpa_guest_mac();
std::optional<std::string> dpa_bootstrap_read_tpa_intf_name();

}  // namespace fwd
