/*
 * Recognises BFD by its UDP ports and then checks its lengths and TTL. `check_bfd_pkt` only
 * classifies and leaves the packet alone; its answer goes to `check_ip_bfd_sanity`, because the
 * TTL that is required depends on the kind. That second step drops a bad packet itself, under a
 * counter for the reason.
 */
#include "dplane/lpts/bfd_check.h"

#include "npu/drop.h"
#include "wire/udp_ports.h"

namespace fwd {

namespace {

constexpr u32 shortest_datagram = 20;  // an echo, with its UDP header
constexpr u8 neighbour_ttl = 255;      // no router can have forwarded it

const udp_hdr_st* udp_header_of(env_t env, const auto& ip) {
    if (ip.protocol != IP_PROTO_UDP) return nullptr;
    return header_in<udp_hdr_st>(env->bytes_from(start_of(ip) + ip.header_length()));
}

// Bytes behind the IP packet, such as Ethernet padding, are allowed; only a length beyond the data
// is refused.
bool overruns_packet(env_t env, const auto& ip) {
    return i32(ip.packet_length()) > env->length_from(start_of(ip));
}

bool refuse(env_t env, counter why) {
    drop_packet(env, why);
    return false;
}

bool has_sound_ttl(const ipv4_hdr_st& ip, bfd_kind kind) {
    if (kind.is_echo) return ip.ttl >= neighbour_ttl - 1;  // the neighbour has turned it round
    if (kind.is_mp && ip.ttl == 1) return ip.dst.value() >> 24 == 127;
    return kind.is_mh || ip.ttl == neighbour_ttl;
}

}  // namespace

std::optional<bfd_kind> check_bfd_pkt(env_t env, const ipv4_hdr_st& ip) {
    const udp_hdr_st* const udp = udp_header_of(env, ip);
    // A later fragment has payload where the ports would be, and could pass for BFD by chance.
    if (!udp || ip.fragment_offset() != 0) return {};
    // A reflector's answer is known by its source port, so this comes before the switch on the
    // destination port.
    if (udp->src_port == be16(UDP_PORT_SBFD)) return bfd_kind{.is_mh = true, .is_sbfd = true};
    switch (udp->dst_port.value()) {
    case UDP_PORT_BFD:
    case UDP_PORT_BFD_MICRO: return bfd_kind{};
    case UDP_PORT_BFD_ECHO: return bfd_kind{.is_echo = true};
    case UDP_PORT_BFD_MULTIHOP: return bfd_kind{.is_mh = true};
    case UDP_PORT_SBFD: return bfd_kind{.is_mp = true, .is_sbfd = true};
    default: return {};
    }
}

std::optional<bfd_kind> check_bfd_pkt(env_t env, const ipv6_hdr_st& ip) {
    const udp_hdr_st* const udp = udp_header_of(env, ip);
    if (!udp) return {};
    switch (udp->dst_port.value()) {
    case UDP_PORT_BFD:
    case UDP_PORT_BFD_MICRO:
    case UDP_PORT_BFD_ECHO: return bfd_kind{};
    case UDP_PORT_BFD_MULTIHOP: return bfd_kind{.is_mh = true};
    default: return {};
    }
}

bool check_ip_bfd_sanity(env_t env, const ipv4_hdr_st& ip, bfd_kind kind) {
    if (ip.packet_length() < sizeof ip || overruns_packet(env, ip))
        return refuse(env, counter::ipv4_invalid_length_in_ingress);
    // With a 20-byte IP header, 40 bytes are enough and 39 are not.
    if (ip.packet_length() < ip.header_length() + shortest_datagram)
        return refuse(env, counter::ipv4_bfd_sh_packet_invalid_size);
    return has_sound_ttl(ip, kind) || refuse(env, counter::ipv4_bfd_sh_packet_ttl_below_min);
}

bool check_ip_bfd_sanity(env_t env, const ipv6_hdr_st& ip, bfd_kind kind) {
    if (overruns_packet(env, ip)) return refuse(env, counter::ipv6_ingress_length_error);
    // This length leaves out the fixed IPv6 header, so it is compared with the datagram's
    // directly.
    if (ip.payload_length.value() < shortest_datagram)
        return refuse(env, counter::ipv6_bfd_sh_packet_invalid_size);
    return kind.is_mh || ip.ttl == neighbour_ttl || refuse(env, counter::ipv6_bfd_sh_packet_ttl_below_min);
}

}  // namespace fwd
