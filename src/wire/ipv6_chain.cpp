#include "wire/ipv6_chain.h"

#include "wire/ipv6_upper.h"

namespace fwd {

namespace {

constexpr size_t fragment_header_length = detail::ipv6_fragment_header_length;
constexpr u16 fragment_reserved_bits = 0x0006;

}  // namespace

bool walk_ipv6_chain(u8 next, bytes_view payload, ipv6_chain& chain) {
    chain = {.l4 = {.protocol = next}};
    for (;;) {
        const bytes_view header = payload.subspan(chain.l4_offset);
        if (header.size() < detail::ipv6_least_length(next)) return false;

        size_t length =
            header.size() < ipv6_ext_hdr_st::size
                ? 0
                : ipv6_ext_header_bytes(ipv6_ext_hdr_st::at(header.data())[ipv6_ext_hdr_st::length]);
        switch (next) {
        case IP_PROTO_HOP_BY_HOP:
            if (chain.l4_offset != 0) return false;
            chain.seen.hop = true;
            break;
        case IP_PROTO_ROUTING:
            chain.seen.srh |= header[2] == routing_type_srh;
            chain.seen.routing |= header[2] != routing_type_srh;
            break;
        case IP_PROTO_DEST_OPTIONS: chain.seen.dest = true; break;
        case IP_PROTO_MOBILITY: break;
        case IP_PROTO_AH:
            chain.seen.ah = true;
            length = header[1] * 4 + 8;
            break;
        case IP_PROTO_FRAGMENT:
            chain.seen.frag = true;
            chain.l4.frag_off_mf = load_be<u16>(&header[2]) & ~fragment_reserved_bits;
            length = fragment_header_length;
            if (chain.l4.is_later_fragment()) {  // no header follows in a later fragment
                chain.l4.protocol = header[0];
                chain.l4_offset += length;
                return true;
            }
            break;
        default: detail::note_upper_layer(next, header, chain.l4); return true;
        }

        if (length > header.size()) return false;
        next = header[0];
        chain.l4_offset += length;
    }
}

}  // namespace fwd
