// The walk along an IPv6 packet's extension headers to its upper layer.
#pragma once

#include "base/record.h"
#include "wire/ip.h"

namespace fwd {

// The upper layer of an IP packet, as classification sees it.
struct ip_l4_info_st {
    be16 src_port;  // the first word of the upper layer, whatever its protocol
    be16 dst_port;
    u16 frag_off_mf;  // as IPv6 lays it out, in host order; 0 unless the packet is a fragment
    u8 protocol;
    u8 tcp_flags;

    u32 l4_ports() const { return u32{src_port.value()} << 16 | dst_port.value(); }
    bool is_later_fragment() const { return frag_off_mf >> 3; }
};

// The extension headers that were seen.
struct ipv6_eh_flags_st {
    u8 spare : 2;
    bool hop : 1;
    bool ah : 1;
    bool srh : 1;
    bool routing : 1;  // of another type than segment routing
    bool dest : 1;
    bool frag : 1;
};

inline constexpr u8 routing_type_srh = 4;

// The two bytes that every extension header but the fragment header opens with; its options follow.
struct ipv6_ext_hdr_st : record<ipv6_ext_hdr_st, 2> {
    FIELD(next_header, 0, 0, 8);
    FIELD(length, 1, 0, 8);
};

// The bytes of an extension header from its length field, which counts 8-byte units after the first.
constexpr size_t ipv6_ext_header_bytes(u8 length) { return (size_t{length} + 1) * 8; }

struct ipv6_chain {
    ip_l4_info_st l4;
    ipv6_eh_flags_st seen;
    u32 l4_offset;  // from the start of the payload
};

// Walks `payload`, which starts with a header of type `next`. False if a header is cut or out of place;
// `chain` then holds what was found before it.
bool walk_ipv6_chain(u8 next, bytes_view payload, ipv6_chain& chain);

}  // namespace fwd
