// Answers to ARP requests (RFC 826) and neighbour solicitations (RFC 4861).
#pragma once

#include <optional>
#include <vector>

#include "controlplane/addresses.h"

namespace fwd {

// The frame to send back, if `frame` asks for one of the addresses.
std::optional<std::vector<u8>> answer_discovery(bytes_view frame, const mac_addr_t& own_mac,
                                                std::span<const cp_prefix> own_addresses);

}  // namespace fwd
