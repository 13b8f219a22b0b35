// Ethernet, its VLAN tags, and PPPoE.
#pragma once

#include "wire/header.h"

namespace fwd {

// In host order.
enum ether_type_e : u16 {
    ETHERTYPE_MAX_LENGTH = 0x05ff,  // up to here the field is an 802.3 length
    ETHERTYPE_IPV4 = 0x0800,
    ETHERTYPE_ARP = 0x0806,
    ETHERTYPE_VLAN = 0x8100,
    ETHERTYPE_IPV6 = 0x86dd,
    ETHERTYPE_SLOW_PROTOCOLS = 0x8809,
    ETHERTYPE_MPLS = 0x8847,
    ETHERTYPE_MPLS_MULTICAST = 0x8848,
    ETHERTYPE_PPPOE_DISCOVERY = 0x8863,
    ETHERTYPE_PPPOE_SESSION = 0x8864,
    ETHERTYPE_JUMBO_LLC = 0x8870,
    ETHERTYPE_DOT1AD = 0x88a8,
    ETHERTYPE_LLDP = 0x88cc,
    ETHERTYPE_DOT1AH = 0x88e7,
    ETHERTYPE_ELMI = 0x88ee,
    ETHERTYPE_PTP = 0x88f7,
    ETHERTYPE_CFM = 0x8902,
    ETHERTYPE_QINQ_9100 = 0x9100,
    ETHERTYPE_QINQ_9200 = 0x9200,
};

constexpr bool is_vlan_tag(u16 tpid) {
    return tpid == ETHERTYPE_VLAN || tpid == ETHERTYPE_DOT1AD || tpid == ETHERTYPE_QINQ_9100 ||
           tpid == ETHERTYPE_QINQ_9200;
}

// Whether an LLC header follows this type field.
constexpr bool is_llc_type(u16 type) { return type <= ETHERTYPE_MAX_LENGTH || type == ETHERTYPE_JUMBO_LLC; }

inline constexpr mac_addr_t broadcast_mac{0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

constexpr bool is_group_mac(const mac_addr_t& address) { return address[0] & 1; }

// An address as one word, so that a comparison is one instruction.
FWD_INLINE u64 mac_word(const mac_addr_t& address) {
    return load_le<u32>(address.data()) | u64{load_le<u16>(address.data() + 4)} << 32;
}

struct [[gnu::may_alias]] ether_hdr {
    mac_addr_t dst;
    mac_addr_t src;
    be16 type;
};
static_assert(sizeof(ether_hdr) == 14);

// The destination as mac_word gives it, from one load of the header's first eight bytes.
FWD_INLINE u64 destination_word(const ether_hdr& header) { return load_le<u64>(&header) & 0xffff'ffff'ffff; }

inline constexpr size_t ether_type_offset = offsetof(ether_hdr, type);

// A tag stands where the type would, and pushes that back.
struct [[gnu::may_alias]] vlan_tag_st {
    be16 tpid;
    be16 tci;

    u8 priority() const { return tci.value() >> 13; }
    bool drop_eligible() const { return tci.value() >> 12 & 1; }
    u16 id() const { return tci.value() & 0xfff; }

    void set_priority(u8 value) { tci.set((tci.value() & 0x1fff) | value << 13); }
    void set_drop_eligible(bool value) { tci.set((tci.value() & 0xefff) | value << 12); }
};
static_assert(sizeof(vlan_tag_st) == 4);

// The tags at the front of a frame.
struct vlan_walk {
    std::span<const vlan_tag_st> tags;
    u16 type;  // the type that follows them: itself a tag's where the walk had to stop, 0 in a runt

    size_t l2_length() const { return sizeof(ether_hdr) + tags.size_bytes(); }
};

// Steps over at most `max_tags` tags, and never past the end of the frame.
FWD_INLINE vlan_walk walk_vlan_tags(bytes_view frame, size_t max_tags) {
    if (frame.size() < sizeof(ether_hdr)) return {};
    const auto* const tags = &header_at<vlan_tag_st>(frame.data() + ether_type_offset);
    const size_t room = (frame.size() - sizeof(ether_hdr)) / sizeof(vlan_tag_st);
    size_t count = 0;
    while (count < max_tags && count < room && is_vlan_tag(tags[count].tpid.value())) ++count;
    return {{tags, count}, tags[count].tpid.value()};
}

enum ppp_protocol_e : u16 { PPP_IPV4 = 0x0021, PPP_IPV6 = 0x0057 };

// A session header with the PPP protocol field that opens its payload.
struct [[gnu::may_alias]] pppoe_hdr_st {
    u8 version_type;
    u8 code;
    be16 session_id;
    be16 length;
    be16 protocol;

    static pppoe_hdr_st make(u16 session_id, ppp_protocol_e protocol, u32 payload_length) {
        return {0x11, 0, be16(session_id), be16(sizeof(be16) + payload_length), be16(protocol)};
    }
};
static_assert(sizeof(pppoe_hdr_st) == 8);

}  // namespace fwd
