/*
 * Builds the answers to ARP requests and IPv6 neighbour solicitations; it sends nothing and keeps
 * no state between calls. answer_discovery walks the VLAN tags of a received frame to find the
 * payload type and the end of the link header, then gives the two parts to the function for that
 * type. That function checks the packet, compares the address asked for with the router's own, and
 * fills in a reply. Both replies pass through reply_frame, which puts the request's link header in
 * front again.
 */
#include "discovery.h"

#include <algorithm>

#include "wire/ethernet.h"
#include "wire/ip.h"

namespace fwd {

namespace {

struct [[gnu::may_alias]] arp_packet {
    static constexpr std::array<u8, 6> ipv4_over_ethernet{0, 1, 0x08, 0x00, 6, 4};
    static constexpr u16 request = 1, reply = 2;

    std::array<u8, 6> format;
    be16 operation;
    mac_addr_t sender_mac;
    ipv4_addr_t sender;
    mac_addr_t target_mac;
    ipv4_addr_t target;
};
static_assert(sizeof(arp_packet) == 28);

struct [[gnu::may_alias]] neighbour_message {
    static constexpr u8 solicitation = 135, advertisement = 136;
    static constexpr u32 from_router = 1U << 31, solicited = 1U << 30, overrides = 1U << 29;
    static constexpr u8 on_link = 255;  // the hop limit that no router has lowered

    ipv6_hdr_st ip;
    u8 type, code;
    be16 checksum;
    be32 flags;
    ipv6_addr_t target;
};
static_assert(sizeof(neighbour_message) == 64);

struct neighbour_advertisement {
    neighbour_message message;
    std::array<u8, 2> option{2, 1};  // the target's link-layer address, in one unit of 8 bytes
    mac_addr_t target_mac;
};

constexpr ipv6_addr_t all_nodes{0xff, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
constexpr mac_addr_t all_nodes_mac{0x33, 0x33, 0, 0, 0, 1};

bool is_among(bytes_view address, std::span<const cp_prefix> addresses) {
    // The comparison covers the length as well as the bytes, so a 4-byte ARP target cannot match a
    // 16-byte key.
    return std::ranges::any_of(addresses,
                               [&](const cp_prefix& own) { return std::ranges::equal(own.key(), address); });
}

// The sum under an ICMPv6 checksum: addresses, length and protocol, then the message.
u16 icmpv6_sum(bytes_view packet) {
    // A 72-byte packet adds 72 - 40 + 58 = 90 for the length and protocol. The sum itself starts
    // at the source address, 8 bytes into the header, and so takes in both addresses.
    return ones_complement_sum(packet.subspan(offsetof(ipv6_hdr_st, src)),
                               packet.size() - sizeof(ipv6_hdr_st) + IP_PROTO_ICMPV6);
}

// The request's own header, tags and all, turned round.
std::vector<u8> reply_frame(bytes_view l2_header, const mac_addr_t& from, const mac_addr_t& to,
                            bytes_view packet) {
    std::vector<u8> frame(l2_header.size() + packet.size());
    std::ranges::copy(packet, std::ranges::copy(l2_header, frame.begin()).out);
    header_at<ether_hdr>(frame.data()).src = from;
    header_at<ether_hdr>(frame.data()).dst = to;
    return frame;
}

std::optional<std::vector<u8>> answer_arp(bytes_view l2_header, bytes_view packet, const mac_addr_t& own_mac,
                                          std::span<const cp_prefix> own) {
    const auto* const asked = header_in<arp_packet>(packet);
    if (!asked || asked->format != arp_packet::ipv4_over_ethernet ||
        asked->operation.value() != arp_packet::request || !is_among(bytes_of(asked->target), own))
        return {};
    // Asker and asked change places: the address asked for becomes the sender, now paired with
    // own_mac, and the asker's own pair becomes the target.
    const arp_packet reply{asked->format, be16(arp_packet::reply), own_mac,
                           asked->target, asked->sender_mac,       asked->sender};
    return reply_frame(l2_header, own_mac, asked->sender_mac, bytes_of(reply));
}

std::optional<std::vector<u8>> answer_solicitation(bytes_view l2_header, bytes_view packet,
                                                   const mac_addr_t& own_mac,
                                                   std::span<const cp_prefix> own) {
    using nd = neighbour_message;
    const auto* const asked = header_in<nd>(packet);
    if (!asked || asked->ip.protocol != IP_PROTO_ICMPV6 || asked->type != nd::solicitation ||
        asked->code != 0 || asked->ip.ttl != nd::on_link || !is_among(asked->target, own))
        return {};
    const size_t length = asked->ip.packet_length();
    // The header's length, not the frame's, bounds the checksum, as padding may follow the packet.
    // It must cover the 64-byte message and stay within the bytes received. A sum that includes a
    // correct checksum comes to 0xffff.
    if (length < sizeof *asked || length > packet.size() || icmpv6_sum(packet.first(length)) != 0xffff)
        return {};

    // A node that is testing an address for itself has none yet to be answered at.
    const bool probing = asked->ip.src == ipv6_addr_t{};
    // The payload length is 72 - 40 = 32 bytes. A prober has no source address, so its answer goes
    // to all nodes with the solicited flag clear.
    neighbour_advertisement reply{
        .message = {.ip = {be32(6U << 28), be16(sizeof reply - sizeof(ipv6_hdr_st)), IP_PROTO_ICMPV6,
                           nd::on_link, asked->target, probing ? all_nodes : asked->ip.src},
                    .type = nd::advertisement,
                    .flags = be32(nd::from_router | nd::overrides | (probing ? 0 : nd::solicited)),
                    .target = asked->target},
        .target_mac = own_mac};
    // The checksum field is still zero here, so the complement of this sum is what brings the
    // receiver's total to 0xffff.
    reply.message.checksum.set(~icmpv6_sum(bytes_of(reply)));
    return reply_frame(l2_header, own_mac,
                       probing ? all_nodes_mac : header_at<ether_hdr>(l2_header.data()).src, bytes_of(reply));
}

}  // namespace

std::optional<std::vector<u8>> answer_discovery(bytes_view frame, const mac_addr_t& own_mac,
                                                std::span<const cp_prefix> own_addresses) {
    const vlan_walk walk = walk_vlan_tags(frame, 2);
    if (walk.type != ETHERTYPE_ARP && walk.type != ETHERTYPE_IPV6) return {};
    const auto answer = walk.type == ETHERTYPE_ARP ? answer_arp : answer_solicitation;
    return answer(frame.first(walk.l2_length()), frame.subspan(walk.l2_length()), own_mac, own_addresses);
}

}  // namespace fwd
