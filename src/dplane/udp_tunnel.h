// The IPv4 and UDP headers that VXLAN, service chains and L2TP travel under.
#pragma once

#include "npu/env.h"
#include "wire/udp_ports.h"

namespace fwd {

struct [[gnu::may_alias]] udp_tunnel_hdr_st {
    ipv4_hdr_st ip;
    udp_hdr_st udp;
};
static_assert(sizeof(udp_tunnel_hdr_st) == 28);

struct udp_tunnel_fields {
    ipv4_addr_t src, dst;
    u16 src_port, dst_port;
    u8 tos = 0;
    u8 ttl = 255;
    u16 id = 0;
    bool dont_fragment = true;
};

// For an IP packet of `length` bytes in all. It has no UDP checksum.
FWD_INLINE udp_tunnel_hdr_st udp_tunnel_header(const udp_tunnel_fields& f, u32 length) {
    udp_tunnel_hdr_st header{
        {ipv4_hdr_st::no_options, f.tos, be16(length), be16(f.id),
         be16(f.dont_fragment ? ipv4_hdr_st::dont_fragment : 0), f.ttl, IP_PROTO_UDP, be16(0), f.src, f.dst},
        {be16(f.src_port), be16(f.dst_port), be16(length - sizeof(ipv4_hdr_st)), be16(0)}};
    header.ip.compute_checksum();
    return header;
}

// What can be parsed of the payload of a whole datagram to that port: it ends with the IP packet, or with
// the first buffer. Empty for any other packet, and for one with options.
inline bytes_span udp_tunnel_payload(env_t env, const ipv4_hdr_st& ip, udp_port_e port) {
    if (ip.protocol != IP_PROTO_UDP || ip.version_ihl != ip.no_options || ip.is_fragment() ||
        i32(ip.packet_length()) > env->length_from(start_of(ip)))
        return {};
    const bytes_span readable = env->bytes_from(start_of(ip));
    const bytes_span packet = readable.first(std::min<size_t>(readable.size(), ip.packet_length()));
    const auto* const outer = header_in<udp_tunnel_hdr_st>(packet);
    return outer && outer->udp.dst_port == be16(port) ? packet.subspan(sizeof *outer) : bytes_span{};
}

}  // namespace fwd
