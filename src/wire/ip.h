// IPv4 and IPv6 and the transport headers behind them. The two IP headers answer the same questions
// under the same names, so that one template can serve both.
#pragma once

#include "wire/checksum.h"
#include "wire/header.h"

namespace fwd {

enum ip_protocol_e : u8 {
    IP_PROTO_HOP_BY_HOP = 0,
    IP_PROTO_ICMP = 1,
    IP_PROTO_IGMP = 2,
    IP_PROTO_IPV4 = 4,
    IP_PROTO_TCP = 6,
    IP_PROTO_UDP = 17,
    IP_PROTO_IPV6 = 41,
    IP_PROTO_ROUTING = 43,
    IP_PROTO_FRAGMENT = 44,
    IP_PROTO_RSVP = 46,
    IP_PROTO_GRE = 47,
    IP_PROTO_ESP = 50,
    IP_PROTO_AH = 51,
    IP_PROTO_ICMPV6 = 58,
    IP_PROTO_NO_NEXT = 59,
    IP_PROTO_DEST_OPTIONS = 60,
    IP_PROTO_OSPF = 89,
    IP_PROTO_PIM = 103,
    IP_PROTO_SCTP = 132,
    IP_PROTO_MOBILITY = 135,
};

constexpr bool has_ports(u8 protocol) {
    return protocol == IP_PROTO_UDP || protocol == IP_PROTO_TCP || protocol == IP_PROTO_SCTP;
}

using ipv4_addr_t = be32;

constexpr bool is_multicast(ipv4_addr_t address) { return address.value() >> 28 == 0xe; }
constexpr bool is_multicast(const ipv6_addr_t& address) { return address[0] == 0xff; }

// A group that never leaves its link: 224.0.0.0/24, or of scope 2.
constexpr bool is_link_local_group(ipv4_addr_t address) { return address.value() >> 8 == 0xe00000; }
constexpr bool is_link_local_group(const ipv6_addr_t& address) {
    return is_multicast(address) && (address[1] & 0xf) == 2;
}

// One that never leaves its node: of scope 0 or 1.
constexpr bool is_node_local_group(const ipv6_addr_t& address) {
    return is_multicast(address) && (address[1] & 0xf) < 2;
}

constexpr bool is_all_pim_routers(ipv4_addr_t address) { return address.value() == 0xe000000d; }
constexpr bool is_all_pim_routers(const ipv6_addr_t& address) {
    return address[0] == 0xff && address[1] == 2 && address[15] == 0x0d;
}

// The Ethernet address of a group (RFC 1112, RFC 2464).
constexpr mac_addr_t group_mac(ipv4_addr_t group) {
    const u32 value = group.value();
    return {0x01, 0x00, 0x5e, u8(value >> 16 & 0x7f), u8(value >> 8), u8(value)};
}
constexpr mac_addr_t group_mac(const ipv6_addr_t& group) {
    return {0x33, 0x33, group[12], group[13], group[14], group[15]};
}

// fe80::/10
constexpr bool is_link_local(const ipv6_addr_t& address) {
    return address[0] == 0xfe && address[1] >> 6 == 2;
}

struct [[gnu::may_alias]] ipv4_hdr_st {
    static constexpr u8 no_options = 0x45;  // as `version_ihl`
    static constexpr u16 dont_fragment = 0x4000;
    static constexpr u16 more_fragments = 0x2000;
    static constexpr u16 offset_mask = 0x1fff;

    u8 version_ihl;
    u8 tos;
    be16 total_length;
    be16 id;
    be16 fragment;  // flags and offset
    u8 ttl;
    u8 protocol;
    be16 checksum;
    ipv4_addr_t src;
    ipv4_addr_t dst;

    u8 version() const { return version_ihl >> 4; }
    u32 header_length() const { return (version_ihl & 0xf) * 4; }
    u32 packet_length() const { return total_length.value(); }
    u8 traffic_class() const { return tos; }
    u16 fragment_offset() const { return fragment.value() & offset_mask; }
    bool is_fragment() const { return fragment.value() & (more_fragments | offset_mask); }
    bool is_bootstrap() const {
        return src == be32(0) && dst == be32(~0U);
    }  // from a host without an address

    // These three keep the checksum right.
    FWD_INLINE void decrement_ttl() {
        --ttl;
        const u32 sum = checksum.value() - 0xfeffU;
        checksum.set(sum + (sum >> 16));
    }
    void set_ttl(u8 value) {
        checksum.set(ipv4_incremental_checksum_long(checksum.value(), ttl << 8, value << 8));
        ttl = value;
    }
    void set_traffic_class(u8 value) {
        checksum.set(ipv4_incremental_checksum_long(checksum.value(), tos, value));
        tos = value;
    }

    // Over the whole header, options included.
    void compute_checksum() {
        checksum.set(0);
        checksum.set(internet_checksum({start_of(*this), header_length()}));
    }
};
static_assert(sizeof(ipv4_hdr_st) == 20);

// Writes the fragment offset and keeps the flags; the checksum is the caller's.
inline void ipv4_set_fo(ipv4_hdr_st& ip, u16 offset) {
    ip.fragment.set((ip.fragment.value() & ~ip.offset_mask) | (offset & ip.offset_mask));
}

struct [[gnu::may_alias]] ipv6_hdr_st {
    static constexpr u32 flow_label_mask = 0xfffff;  // of `version_class_flow`

    be32 version_class_flow;
    be16 payload_length;
    u8 protocol;  // the next header
    u8 ttl;       // the hop limit
    ipv6_addr_t src;
    ipv6_addr_t dst;

    u8 version() const { return version_class_flow.value() >> 28; }
    static constexpr u32 header_length() { return 40; }
    u32 packet_length() const { return header_length() + payload_length.value(); }
    u8 traffic_class() const { return version_class_flow.value() >> 20; }
    u32 flow_label() const { return version_class_flow.value() & flow_label_mask; }
    bool is_jumbogram() const { return payload_length == be16(0) && protocol == IP_PROTO_HOP_BY_HOP; }

    void decrement_ttl() { --ttl; }
    void set_ttl(u8 value) { ttl = value; }
    void set_traffic_class(u8 value) {
        version_class_flow.set((version_class_flow.value() & 0xf00fffff) | value << 20);
    }
};
static_assert(sizeof(ipv6_hdr_st) == 40);

// For a tunnel's payload, whose family only its own version tells.
FWD_INLINE u8 ip_version_of(bytes_view packet) { return packet.empty() ? 0 : packet[0] >> 4; }
inline bool starts_with_ipv4(bytes_view packet) { return ip_version_of(packet) == 4; }

struct [[gnu::may_alias]] udp_hdr_st {
    be16 src_port;
    be16 dst_port;
    be16 length;
    be16 checksum;
};
static_assert(sizeof(udp_hdr_st) == 8);

struct [[gnu::may_alias]] tcp_hdr_st {
    static constexpr u8 syn = 0x02;

    be16 src_port;
    be16 dst_port;
    be32 sequence;
    be32 acknowledgement;
    u8 data_offset;  // in words, in the high half
    u8 flags;
    be16 window;
    be16 checksum;
    be16 urgent;

    u32 header_length() const { return (data_offset >> 4) * 4; }
};
static_assert(sizeof(tcp_hdr_st) == 20);

inline constexpr size_t sctp_header_length = 12;

}  // namespace fwd
