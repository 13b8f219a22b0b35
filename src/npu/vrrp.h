// The virtual-router addresses that a port answers to besides its own.
#pragma once

#include "lookup/hash/search.h"
#include "tables/l2_services/physical.h"

namespace fwd {

inline bool eth_lookup_vrrp_mac(const mac_addr_t& dst_address, u32 port) {
    using key_f = key_of<VRRP_MAC_STR>;
    return hash_find<VRRP_MAC_STR>(key_f{}.set(key_f::mac, dst_address).set(key_f::src_port, port));
}

}  // namespace fwd
