// How the control protocols of Layer 2 are known: by address, by type, or by the header behind a length.
#pragma once

#include "wire/ethernet.h"

namespace fwd {

// The last byte of 01:80:c2:00:00:xx, the addresses that IEEE 802.1 reserves.
enum ieee_group_e : u8 {
    IEEE_GROUP_STP = 0x00,
    IEEE_GROUP_SLOW_PROTOCOLS = 0x02,
    IEEE_GROUP_ELMI = 0x07,
    IEEE_GROUP_PROVIDER_STP = 0x08,
    IEEE_GROUP_LAST_PROVIDER_FILTERED = 0x0a,
    IEEE_GROUP_PROVIDER_MVRP = 0x0d,
    IEEE_GROUP_NEAREST_BRIDGE = 0x0e,
    IEEE_GROUP_MVRP = 0x21,
    IEEE_GROUP_LAST_CUSTOMER_FILTERED = 0x2f,
};

constexpr mac_addr_t ieee_group_mac(u8 group) { return {0x01, 0x80, 0xc2, 0, 0, group}; }
constexpr bool is_ieee_group(const mac_addr_t& address) { return address == ieee_group_mac(address[5]); }

inline constexpr mac_addr_t discovery_mac{0x01, 0x00, 0x0c, 0xcc, 0xcc, 0xcc};  // UDLD and QXK
inline constexpr mac_addr_t pvst_mac{0x01, 0x00, 0x0c, 0xcc, 0xcc, 0xcd};
inline constexpr mac_addr_t l2pt_mac{0x01, 0x00, 0x0c,
                                     0xcd, 0xcd, 0xd0};  // of any protocol that is tunnelled
inline constexpr mac_addr_t micro_bfd_mac{0x01, 0x00, 0x5e, 0x90, 0x00, 0x01};
inline constexpr mac_addr_t ptp_mac{0x01, 0x1b, 0x19, 0x00, 0x00, 0x00};
inline constexpr mac_addr_t r_aps_mac{0x01, 0x19, 0xa7, 0x00, 0x00, 0x01};

// The first byte behind ETHERTYPE_SLOW_PROTOCOLS.
enum slow_protocol_e : u8 { SLOW_LACP = 1, SLOW_MARKER = 2, SLOW_EFM = 3, SLOW_SYNCE = 10 };

inline constexpr u8 llc_stp[] = {0x42, 0x42, 0x03};
inline constexpr u8 llc_osi[] = {0xfe, 0xfe};
inline constexpr u32 llc_header_length = 3;

// The first byte of an OSI packet.
enum osi_nlpid_e : u8 { NLPID_ES_IS = 0x82, NLPID_IS_IS = 0x83 };

// These protocols follow that header.
inline constexpr u8 snap_header[] = {0xaa, 0xaa, 0x03, 0x00, 0x00, 0x0c};
enum snap_protocol_e : u16 {
    SNAP_STP_QUERY = 0x0108,
    SNAP_STP_RESPONSE = 0x0109,
    SNAP_PVST = 0x010b,
    SNAP_UDLD = 0x0111,
    SNAP_SDP = 0x0137,
    SNAP_QXK = 0x2000,
    SNAP_VTP = 0x2003,
};

}  // namespace fwd
