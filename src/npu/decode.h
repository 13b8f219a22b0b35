// The frame decoder: what the headers of a frame say, in the terms of the ingress header. It reads the
// frame and nothing else, so the passes that uncover an inner frame use it as the input node does.
#pragma once

#include "npu/ports.h"
#include "wire/ethernet.h"
#include "wire/ip.h"

namespace fwd {

// The decode key is the part of the ingress header that chooses the pipeline, in one word: the header's
// first eight bytes, with the decode bits in place of bytes 0 and 1 and two further findings in byte 4.
using decode_key = u64;

inline constexpr decode_key key_header_bytes = 0x00ff'ff00'ffff'0000;
inline constexpr decode_key key_version_right = decode_key{1} << 32;
inline constexpr decode_key key_not_igmp = decode_key{1} << 33;      // IPv4
inline constexpr decode_key key_ipv4_in_ipv6 = decode_key{1} << 33;  // IPv6

// A value of a header field, where it lies in the key.
template <unsigned At, class Codec, class Twin>
FWD_INLINE constexpr decode_key key_bits(field<baf_f::record_base, At, Codec, Twin>, u64 value = ~u64{0}) {
    constexpr unsigned decode_at = 8 * baf_f::decode.byte;
    return (value & ((u64{1} << Codec::width) - 1)) << (At >= decode_at ? At - decode_at : At);
}

struct decoded_frame {
    decode_key key = 0;  // `l3_type`, `frame_type` and the protocol's decode bits
    u32 l3_offset = 0;
    bool is_cfm = false;

    FWD_INLINE bufhdr_l3_type_e l3_type() const {
        return bufhdr_l3_type_e((key & key_bits(baf_f::l3_type)) / key_bits(baf_f::l3_type, 1));
    }

    // Replaces what an ingress header says of its frame; the marks and the port stay.
    FWD_INLINE void write_to(baf_hdr_ing_st& header, da_bits_e destination) const {
        constexpr u64 found = baf_f::l3_type.mask() | baf_f::frame_type.mask();
        const u64 kept = load_le<u64>(header.bytes) & ~(found | baf_f::l3_offset.mask());
        store_le<u64>(header.bytes, kept | (key & found) | key_bits(baf_f::l3_offset, l3_offset));
        header.set(baf_f::decode, key | destination);
    }
};

namespace detail {

decode_key decode_ipv4_options(const ipv4_hdr_st& ip, bytes_view packet);
decode_key decode_ipv6(bytes_view packet, u32 length);
decode_key decode_mpls(bytes_view packet);
decoded_frame decode_other(bytes_view frame, u32 l2_length, u16 type, bool in_pppoe);

FWD_INLINE bool ipv4_addresses_sane(u32 source, u32 destination) {
    if (source == 0) return destination == ~0U;
    return source != ~0U && source >> 28 != 0xe && source >> 24 != 127 && destination != 0;
}

FWD_INLINE decode_key decode_ipv4(bytes_view packet, u32 length) {
    using v4 = baf_f::v4;
    const auto* const ip = header_in<ipv4_hdr_st>(packet);
    if (!ip) [[unlikely]]
        return 0;

    const u32 source = ip->src.value(), destination = ip->dst.value();
    const decode_key key = key_bits(v4::frame_gte_hdrlen) | key_bits(v4::is_mcast, is_multicast(ip->dst)) |
                           key_bits(v4::no_more_frags, !(ip->fragment.value() & ip->more_fragments)) |
                           key_bits(v4::frag_offset_0, ip->fragment_offset() == 0) |
                           key_bits(v4::not_gre, ip->protocol != IP_PROTO_GRE) |
                           key_bits(v4::frame_gte_hdrtotlen, length >= ip->packet_length()) |
                           key_bits(v4::addr_bootp_dhcp, source == 0 && destination == ~0U) |
                           key_bits(v4::addr_sane, ipv4_addresses_sane(source, destination)) |
                           key_bits(v4::ttl_gt_1, ip->ttl > 1) |
                           (ip->protocol != IP_PROTO_IGMP ? key_not_igmp : 0);
    if (ip->version_ihl != ip->no_options) [[unlikely]]
        return key | decode_ipv4_options(*ip, packet);
    return key | key_version_right | key_bits(v4::hdrlen_vld) | key_bits(v4::no_ip_options) |
           key_bits(v4::payloadlen_gte_4, ip->packet_length() >= sizeof *ip + 4) |
           key_bits(v4::hdr_chksum_vld, sums_to_ffff(bytes_of(*ip)));
}

}  // namespace detail

// `frame` is what can be read of a frame of `length` bytes. Its first `l2_length` bytes are the headers
// that its interface has matched, and end with the type of what follows: a PPP protocol if `in_pppoe`.
// An IP header that is cut short has no decode bits, which makes it an exception.
FWD_INLINE decoded_frame decode_frame(bytes_view frame, u32 length, u32 l2_length, bool in_pppoe = false) {
    if (l2_length < sizeof(ether_hdr) || l2_length > frame.size()) [[unlikely]]
        return {.l3_offset = sizeof(ether_hdr)};

    const u16 type = load_be<u16>(frame.data() + l2_length - 2);
    const bytes_view packet{frame.data() + l2_length, frame.size() - l2_length};
    const auto found = [&](bufhdr_l3_type_e l3_type, decode_key bits) {
        return decoded_frame{key_bits(baf_f::l3_type, l3_type) | bits, l2_length};
    };
    if (type == ETHERTYPE_IPV4 || (in_pppoe && type == PPP_IPV4)) [[likely]]
        return found(bufhdr_l3_type_ipv4_e, detail::decode_ipv4(packet, length - l2_length));
    if (type == ETHERTYPE_IPV6 || (in_pppoe && type == PPP_IPV6))
        return found(bufhdr_l3_type_ipv6_e, detail::decode_ipv6(packet, length - l2_length));
    if (type == ETHERTYPE_MPLS) return found(bufhdr_l3_type_mpls_e, detail::decode_mpls(packet));
    return detail::decode_other(frame, l2_length, type, in_pppoe);
}

// The class of a group address: DA_L2_CONTROL or DA_GROUP.
da_bits_e classify_group_mac(const mac_addr_t& address);

}  // namespace fwd
