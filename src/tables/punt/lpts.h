// Local packet transport: the flows that classify packets for the router itself, and the chains of
// field masks that say which keys to try.
#pragma once

#include "tables/punt/physical.h"

namespace fwd {

enum lpts_l3_proto_en : u32 { LPTS_L3PROTO_IPV4 = 1, LPTS_L3PROTO_IPV6, LPTS_L3PROTO_CLNS };

enum lpts_hash_table_type_t : u32 {
    LPTS_HASH_TABLE_TYPE_IPV4,
    LPTS_HASH_TABLE_TYPE_IPV6,
    LPTS_HASH_TABLE_TYPE_ISIS,
    LPTS_HASH_TABLE_TYPE_BFD,
};

// The bits of a `fields_mask`: what a key holds.
enum lpts_field_e : u16 {
    LPTS_FIELD_LOCAL_ID = 1 << 0,  // the local port, ICMP type, IGMP type or SPI
    LPTS_FIELD_REMOTE_PORT = 1 << 1,
    LPTS_FIELD_LOCAL_ADDR = 1 << 2,
    LPTS_FIELD_REMOTE_ADDR = 1 << 3,  // the discriminator, in a BFD key
    LPTS_FIELD_VRF = 1 << 4,
    LPTS_FIELD_VIRTUAL = 1 << 5,
    LPTS_FIELD_BUNDLE = 1 << 6,
    LPTS_FIELD_INTERFACE = 1 << 7,
    LPTS_FIELD_L4_PROTOCOL = 1 << 8,
    LPTS_FIELD_SYN = 1 << 9,
    LPTS_FIELD_FRAGMENT = 1 << 10,
    LPTS_FIELD_L3_PROTOCOL = 1 << 11,
};

// The VRF id of a key that does not match on the VRF.
inline constexpr u32 lpts_any_vrf = 1;

// Which view of bytes 16 to 19 an IP key uses.
enum lpts_u_type_e : u8 { LPTS_U_NONE, LPTS_U_PORT, LPTS_U_ICMP, LPTS_U_IGMP, LPTS_U_SPI };

// Only the first 34 bytes are hashed and compared: an IPv6 address counts by its collapsed form.
// The address words and the discriminator hold the packet's bytes unswapped.
struct lpts_hash_key_t : record<lpts_hash_key_t, 60> {
    FIELD(fields_mask, 0, 0, 16);
    FIELD(l3protocol, 0, 19, 3);
    FIELD(hash_afi, 0, 22, 3);
    FIELD(key_len, 0, 25, 7);
    FIELD(vID, 4, 8, 20);
    FIELD(is_virtual, 4, 28, 2);
    FIELD(is_bundle, 4, 30, 2);
    FIELD(ifhandle, 8, 0, 32);
    static constexpr unsigned common_length = 12;

    struct ipv46_flow {
        FIELD(is_frag, 12, 3, 1);
        FIELD(is_syn, 12, 4, 1);
        FIELD(l4protocol, 12, 5, 8);
        FIELD(u_type, 12, 13, 3);
        FIELD(remote_port, 14, 0, 16);
        FIELD(local_hole, 16, 0, 16);
        FIELD(local_port, 18, 0, 16);
        FIELD(icmp_hole, 16, 0, 24);
        FIELD(icmp_type, 19, 0, 8);
        FIELD(igmp_hole, 16, 0, 24);
        FIELD(igmp_type, 19, 0, 8);
        FIELD(spi, 16, 0, 32);
    };
    struct ipv4_flow {
        FIELD(local_addr, 20, 0, 32);
        FIELD(remote_addr, 24, 0, 32);
        static constexpr unsigned length = 28;
    };
    struct ipv6_flow {
        FIELD(local_collapsed_addr, 20, 0, 32);
        FIELD(remote_collapsed_addr, 24, 0, 32);
        BYTES(local_addr, 28, 16);
        BYTES(remote_addr, 44, 16);
        static constexpr unsigned length = 60;
    };
    struct bfd_flow {
        FIELD(l4protocol, 12, 0, 8);
        FIELD(local_hole, 13, 0, 8);
        FIELD(local_port, 14, 0, 16);
        FIELD(discriminator, 16, 0, 32);
        static constexpr unsigned length = 20;
    };
};

using lpts_hash_result_t = punt_reason_entry_st;

// Each table type has a chain of masks for every upper-layer protocol, and one for flows of any.
enum lpts_flow_id_type_t : u32 { LPTS_PA_FLOW_ID_ANY = 255, LPTS_PA_FLOW_ID_MAX };

constexpr u32 lpts_chain_head(lpts_hash_table_type_t type, u32 app_type) {
    return u32{type} * LPTS_PA_FLOW_ID_MAX + app_type;
}

struct lpts_hash_key_select_t : record<lpts_hash_key_select_t, 16> {
    FIELD(next_sel_node, 0, 0, 32);  // 0 ends the chain
    FIELD(fields_mask, 4, 0, 32);
    FIELD(app_count, 8, 0, 32);
};

template <>
struct table<LPTS_HASH_STR> {
    using key = lpts_hash_key_t;
    using entry = lpts_hash_result_t;
};
template <>
struct table<LPTS_KEY_SEL_STR> {
    using entry = lpts_hash_key_select_t;
};

}  // namespace fwd
