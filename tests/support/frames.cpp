/*
 * Builds packets from the inside out: libtins serializes the IP packet, the functions here then
 * patch header fields in the bytes, and labels or an Ethernet header go in front. Each step takes
 * its frame by value and returns a new one, so steps can be chained and a packet used again for
 * what is expected. Whatever patches an IPv4 header ends in hop(), which makes the checksum anew,
 * except where a test wants it wrong or cleared.
 */
#include "support/frames.h"

#include <numeric>

#include <tins/ip.h>
#include <tins/ipv6.h>
#include <tins/rawpdu.h>
#include <tins/tcp.h>
#include <tins/udp.h>
#include <tins/utils/checksum_utils.h>

#include "controlplane/interface.h"
#include "wire/ip.h"

namespace fwd {

namespace {

// The highest byte comes first: 0x8100 in 2 bytes gives 81 00. `count` is at most 4, the width of
// `value`; bits above the bytes asked for are lost.
frame_bytes big_endian_bytes(u32 value, size_t count) {
    frame_bytes bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = value >> 8 * (count - 1 - i);
    return bytes;
}

bool is_ipv6(bytes_view packet) { return !packet.empty() && packet[0] >> 4 == 6; }

// libtins takes the protocol from what it carries, unless that is raw.
frame_bytes ip_packet(const std::string& source, const std::string& destination, u8 protocol,
                      const Tins::PDU& inner, const packet_options& options) {
    // A colon in the source alone decides the version, so both addresses must be of the same one.
    // The fragment and router alert options have no effect on IPv6.
    if (source.find(':') != std::string::npos) {
        Tins::IPv6 ip(destination, source);
        ip.hop_limit(options.ttl);
        ip.traffic_class(options.tos);
        ip.flow_label(options.flow_label);
        ip.inner_pdu(inner);
        frame_bytes packet = ip.serialize();
        header_at<ipv6_hdr_st>(packet.data()).protocol = protocol;
        return packet;
    }
    Tins::IP ip(destination, "1.1.1.1");  // for 0.0.0.0 it would put in this machine's address
    if (source != "0.0.0.0") ip.src_addr(source);
    ip.ttl(options.ttl);
    ip.tos(options.tos);
    // Type, length and two zero bytes make 4 bytes, so the header grows from 20 to 24.
    if (options.router_alert) {
        const u8 value[2] = {};
        ip.add_option({Tins::IP::option_identifier(0x94), sizeof value, value});
    }
    ip.inner_pdu(inner);
    frame_bytes packet = ip.serialize();
    auto& header = header_at<ipv4_hdr_st>(packet.data());
    header.fragment.set(options.fragment);
    header.protocol = protocol;
    if (source == "0.0.0.0") {
        header.src = be32(0);
        if (protocol == 17) header_at<udp_hdr_st>(&packet[ip.header_size()]).checksum.set(0);  // none
    }
    // No router is passed: this only redoes the header checksum after the changes above.
    return hop(packet, 0);
}

// Without a type given, the first four bits of the packet decide. A label stack starts with label
// bits there, so its caller must give the type.
u16 type_of(bytes_view packet, const link_options& link) {
    return link.type ? link.type : u16(is_ipv6(packet) ? ETHERTYPE_IPV6 : ETHERTYPE_IPV4);
}

}  // namespace

frame_bytes operator+(frame_bytes front, bytes_view back) {
    front.insert(front.end(), back.begin(), back.end());
    return front;
}

// Only the space character is dropped; another separator would shift the pairs. A last odd digit
// makes a byte of its own: "08 4" gives 08 04.
frame_bytes from_hex(std::string_view digits) {
    std::string packed(digits);
    std::erase(packed, ' ');
    frame_bytes bytes;
    for (size_t at = 0; at < packed.size(); at += 2)
        bytes.push_back(std::stoul(packed.substr(at, 2), nullptr, 16));
    return bytes;
}

frame_bytes counting_bytes(size_t count) {
    frame_bytes bytes(count);
    // The bytes run 1, 2, 3 and wrap after 255 to 0.
    std::iota(bytes.begin(), bytes.end(), 1);
    return bytes;
}

frame_bytes ip_udp(const std::string& source, const std::string& destination, const packet_options& options) {
    // libtins takes the destination port first.
    const Tins::UDP udp = Tins::UDP(options.dst_port, options.src_port) / Tins::RawPDU(options.payload);
    return ip_packet(source, destination, 17, udp, options);
}

frame_bytes ip_tcp(const std::string& source, const std::string& destination, const packet_options& options) {
    Tins::TCP tcp = Tins::TCP(options.dst_port, options.src_port) / Tins::RawPDU(options.payload);
    tcp.flags(options.tcp_flags);
    return ip_packet(source, destination, 6, tcp, options);
}

frame_bytes ip_raw(const std::string& source, const std::string& destination, u8 protocol,
                   const packet_options& options) {
    return ip_packet(source, destination, protocol, Tins::RawPDU(options.payload), options);
}

// The packet must start with a whole IP header. A `count` of 0 only renews the IPv4 checksum; one
// above the ttl wraps round below zero.
frame_bytes hop(frame_bytes packet, u8 count) {
    if (is_ipv6(packet)) {
        header_at<ipv6_hdr_st>(packet.data()).ttl -= count;
        return packet;
    }
    auto& ip = header_at<ipv4_hdr_st>(packet.data());
    ip.ttl -= count;
    // The field is part of the sum, so it must be zero first. The header's length comes from its
    // own length field, so options are summed too. The sum is of words as they lie in memory,
    // hence from_raw.
    ip.checksum.set(0);
    ip.checksum = be16::from_raw(
        u16(~Tins::Utils::sum_range(packet.data(), packet.data() + (ip.version_ihl & 0xf) * 4)));
    return packet;
}

// Apply this last: hop() and with_tos() would make the checksum right again.
frame_bytes with_bad_checksum(frame_bytes packet) {
    auto& ip = header_at<ipv4_hdr_st>(packet.data());
    ip.checksum.set(ip.checksum.value() ^ 1);
    return packet;
}

frame_bytes with_tos(frame_bytes packet, u8 tos) {
    if (is_ipv6(packet)) {
        be32& word = header_at<ipv6_hdr_st>(packet.data()).version_class_flow;
        // The mask keeps the version and the flow label: 0x60012345 with tos 0xb8 becomes
        // 0x6b812345.
        word.set((word.value() & 0xf00fffff) | u32(tos) << 20);
    } else {
        header_at<ipv4_hdr_st>(packet.data()).tos = tos;
    }
    return hop(packet, 0);
}

frame_bytes labelled(const std::vector<test_label>& labels, bytes_view payload) {
    frame_bytes stack;
    for (const test_label& entry : labels) {
        // Compared by address, so that an equal label higher up is not taken for the bottom.
        const bool bottom = &entry == &labels.back();
        // Label 100 with ttl 64 at the bottom gives 00 06 41 40. A label has 20 bits and exp 3; a
        // larger exp would spill into the label.
        stack = stack + big_endian_bytes(entry.label << 12 | entry.exp << 9 | bottom << 8 | entry.ttl, 4);
    }
    return stack + payload;
}

frame_bytes ethernet(const mac_addr_t& destination, const mac_addr_t& source, u16 type, bytes_view payload,
                     const std::vector<test_tag>& tags) {
    frame_bytes frame = frame_bytes{} + destination + source;
    // Tags go in outermost first, the protocol identifier before the tag's value: tci 5 gives 81
    // 00 00 05.
    for (const test_tag& tag : tags) frame = frame + big_endian_bytes(tag.tpid << 16 | tag.tci, 4);
    return frame + big_endian_bytes(type, 2) + payload;
}

frame_bytes arriving(const cp_interface& in, bytes_view packet, const link_options& link) {
    return ethernet(in.port->mac, link.peer, type_of(packet, link), packet, link.tags);
}

frame_bytes leaving(const cp_interface& out, bytes_view packet, const link_options& link) {
    return ethernet(link.peer, out.port->mac, type_of(packet, link), packet, link.tags);
}

frame_bytes udp(const cp_interface& in, const std::string& source, const std::string& destination,
                const packet_options& options) {
    return arriving(in, ip_udp(source, destination, options));
}

frame_bytes without_ip_id(frame_bytes frame, size_t ip_at) {
    auto& ip = header_at<ipv4_hdr_st>(&frame.at(ip_at));
    // A header summed with its own right checksum comes to 0. The checksum covers the
    // identification, so both are cleared together; a wrong one stays for a comparison to show.
    if (ip.version() == 4 && internet_checksum(bytes_of(ip)) == 0) ip.id = ip.checksum = be16(0);
    return frame;
}

frame_bytes padded(frame_bytes frame) {
    // Adds zeros and never cuts: a 42-byte frame gains 18, a longer one than 60 stays whole.
    frame.resize(std::max<size_t>(frame.size(), 60));
    return frame;
}

}  // namespace fwd
