// Telling BFD from the router's other traffic, and the checks that it must pass before it is punted.
#pragma once

#include <optional>

#include "npu/env.h"

namespace fwd {

// Over IPv6 only multihop is told apart.
struct bfd_kind {
    bool is_echo;
    bool is_mh;    // multihop, or the answer of a seamless reflector
    bool is_mp;    // for a seamless reflector, perhaps at the end of a tunnel
    bool is_sbfd;  // seamless, in either direction
};

// Nothing for any other packet.
std::optional<bfd_kind> check_bfd_pkt(env_t env, const ipv4_hdr_st& ip);
std::optional<bfd_kind> check_bfd_pkt(env_t env, const ipv6_hdr_st& ip);

// The header has the TTL that it came with. False if the packet has been dropped.
bool check_ip_bfd_sanity(env_t env, const ipv4_hdr_st& ip, bfd_kind kind);
bool check_ip_bfd_sanity(env_t env, const ipv6_hdr_st& ip, bfd_kind kind);

// What the receive of a hardware BFD session leaves to its caller.
struct hwbfd_punt {
    bool punt;  // under the caller's own BFD reason, with this sub-reason; else the packet is dealt with
    u8 subreason;
};

}  // namespace fwd
