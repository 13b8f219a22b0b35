// The router's internal control Ethernet, on which a node is known by its rack, slot and instance.
#pragma once

#include "wire/ethernet.h"
#include "wire/ip.h"

namespace fwd {

constexpr ipv4_addr_t ce_rsi_to_ip(u8 rack, u8 slot, u8 instance) {
    return be32(172u << 24 | rack << 16 | slot << 8 | u8(instance + 1));
}

constexpr mac_addr_t ce_rsi_to_mac(u8 rack, u8 slot, u8 instance) {
    return {0, 0, 0, rack, slot, u8(instance + 1)};
}

// What stands in front of the punt header where punts travel as frames.
struct ce_punt_encap_st {
    ether_hdr ether;
    be16 tci;
    be16 prot_type;
    ipv4_hdr_st ip;
    udp_hdr_st udp;
};
static_assert(sizeof(ce_punt_encap_st) == 46);

}  // namespace fwd
