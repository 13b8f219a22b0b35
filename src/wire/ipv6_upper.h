// The first step of the walk along an IPv6 packet's headers, and the one step where the packet's upper layer
// follows its own header, as it does for most.
#pragma once

#include "wire/ipv6_chain.h"

namespace fwd {

// The headers that the walk steps over on its way to the upper layer.
constexpr bool is_ipv6_extension(u8 type) {
    switch (type) {
    case IP_PROTO_HOP_BY_HOP:
    case IP_PROTO_ROUTING:
    case IP_PROTO_DEST_OPTIONS:
    case IP_PROTO_MOBILITY:
    case IP_PROTO_AH:
    case IP_PROTO_FRAGMENT: return true;
    default: return false;
    }
}

namespace detail {

inline constexpr size_t ipv6_fragment_header_length = 8;

// The bytes that a header of `type` takes at least.
constexpr size_t ipv6_least_length(u8 type) {
    switch (type) {
    case IP_PROTO_HOP_BY_HOP:
    case IP_PROTO_DEST_OPTIONS: return 2;
    case IP_PROTO_ROUTING: return 4;
    case IP_PROTO_MOBILITY: return 6;
    case IP_PROTO_FRAGMENT: return ipv6_fragment_header_length;
    case IP_PROTO_AH: return 24;
    case IP_PROTO_TCP: return sizeof(tcp_hdr_st);
    case IP_PROTO_UDP: return sizeof(udp_hdr_st);
    case IP_PROTO_SCTP: return sctp_header_length;
    default: return 0;
    }
}

FWD_INLINE void note_upper_layer(u8 protocol, bytes_view header, ip_l4_info_st& l4) {
    l4.protocol = protocol;
    if (header.size() < 4) return;
    l4.src_port = load_le<be16>(&header[0]);
    l4.dst_port = load_le<be16>(&header[2]);
    if (protocol == IP_PROTO_TCP) l4.tcp_flags = header_at<tcp_hdr_st>(header.data()).flags;
}

}  // namespace detail

// walk_ipv6_chain for a payload that starts with its upper layer, of type `next`, no extension.
FWD_INLINE bool walk_to_upper_layer(u8 next, bytes_view payload, ipv6_chain& chain) {
    chain = {.l4 = {.protocol = next}};
    if (payload.size() < detail::ipv6_least_length(next)) return false;
    detail::note_upper_layer(next, payload, chain.l4);
    return true;
}

}  // namespace fwd
