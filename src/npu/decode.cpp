/*
 * Holds the parts of the frame decoder that `decode_frame` calls out of line: IPv4 headers that do
 * not start as a plain one, IPv6, MPLS, and the remaining frame types. Each turns the readable
 * bytes into key bits or a frame type and keeps no state. IPv6 and MPLS first try the test for a
 * clean header, which yields a ready-made key, and only then collect the findings one by one.
 */
#include "npu/decode.h"

#include <algorithm>

#include "wire/mpls.h"

namespace fwd {

namespace {

constexpr size_t max_labels = 7;
// 14 bytes of Ethernet, 26 tags of 4 and 8 of LLC and SNAP make 126; one more tag would make 130,
// above 127.
constexpr size_t max_tags = 26;  // with a SNAP header, all that the 7 bits of `l3_offset` can count

constexpr u16 llc_snap = 0xaaaa;
constexpr u16 llc_ip = 0x0606;

}  // namespace

decode_key detail::decode_ipv4_options(const ipv4_hdr_st& ip, bytes_view packet) {
    using v4 = baf_f::v4;
    const u32 header_length = ip.header_length();
    // Guards the checksum, which would otherwise read past `packet`. A header length field of 4
    // means 16 bytes, less than the fixed header, and fails too.
    const bool whole = header_length >= sizeof ip && header_length <= packet.size();
    return (ip.version() == 4 ? key_version_right : 0) |
           key_bits(v4::hdrlen_vld, header_length >= sizeof ip) |
           key_bits(v4::payloadlen_gte_4, ip.packet_length() >= header_length + 4) |
           key_bits(v4::hdr_chksum_vld, whole && sums_to_ffff(packet.first(header_length)));
}

decode_key detail::decode_ipv6(bytes_view packet, u32 length) {
    const auto* const ip = header_in<ipv6_hdr_st>(packet);
    if (!ip) return 0;
    if (is_clean_ipv6(*ip, length)) [[likely]]
        return clean_ipv6_key | with_ipv6_protocol_findings(*ip, key_of);
    return decode_ipv6_in_full(*ip, length);
}

decode_key detail::decode_ipv6_in_full(const ipv6_hdr_st& ip, u32 length) {
    return with_ipv6_findings(ip, length, key_of) | with_ipv6_protocol_findings(ip, key_of);
}

decode_key detail::decode_mpls(bytes_view packet) {
    const auto* const top = header_in<mpls_hdr_st>(packet);
    if (top && is_clean_label(*top)) [[likely]]
        return clean_label_key;
    return decode_mpls_in_full(packet);
}

decode_key detail::decode_mpls_in_full(bytes_view packet) {
    using mpls = baf_f::mpls;
    const auto stack = label_stack(packet, max_labels);
    if (stack.empty()) return 0;

    // A stack whose last label read lacks the bottom mark counts as 0. That also sets
    // `mpls_gt_1_label`, whose test is "not 1", and leaves `mpls_lt_5_labels` clear.
    const size_t count = stack.back().eos() ? stack.size() : 0;
    size_t entropy_label = 0;  // the position behind the last indicator
    for (size_t i = 0; i < stack.size(); ++i)
        if (stack[i].label() == MPLS_ENTROPY_INDICATOR) entropy_label = i + 1;
    return key_bits(mpls::mpls_outer_label_gt_15, stack[0].label() > MPLS_MAX_RESERVED_LABEL) |
           key_bits(mpls::mpls_ttl_gt_1, stack[0].ttl() > 1) | key_bits(mpls::mpls_num_labels, count) |
           key_bits(mpls::mpls_lt_5_labels, count >= 1 && count < 5) |
           key_bits(mpls::mpls_gt_1_label, count != 1) |
           key_bits(mpls::mpls_inner_label_not_gal, count && stack.back().label() != MPLS_GAL) |
           key_bits(mpls::found_entropy_label, entropy_label != 0) |
           key_bits(mpls::entropy_label_offset, entropy_label);
}

decoded_frame detail::decode_other(bytes_view frame, u32 l2_length, u16 type, bool in_pppoe) {
    const auto of_type = [](frame_type_e frame_type, size_t l3_offset) {
        return decoded_frame{key_bits(baf_f::frame_type, frame_type), u32(l3_offset)};
    };
    if (type == ETHERTYPE_DOT1AD || type == ETHERTYPE_DOT1AH) return of_type(FRAME_TYPE_PROVIDER, l2_length);
    // Comes before the tag walk, because inside PPPoE `type` is a PPP protocol and not an Ethernet
    // type.
    if (type == ETHERTYPE_CFM || in_pppoe) return {.l3_offset = l2_length, .is_cfm = type == ETHERTYPE_CFM};

    // Walks from the start of the frame, not from `l2_length`, so tags that the interface did not
    // match are passed over too.
    const vlan_walk walk = walk_vlan_tags(frame, max_tags);
    if (!is_llc_type(walk.type)) return of_type(FRAME_TYPE_ETHERNET, walk.l2_length());
    const auto* const saps = header_in<be16>(skip(frame, walk.l2_length()));
    // SNAP adds 5 bytes to the 3 of LLC. A frame that ends before the two SAP bytes falls through
    // to plain LLC.
    if (saps && saps->value() == llc_snap) return of_type(FRAME_TYPE_SNAP, walk.l2_length() + 8);
    if (saps && saps->value() == llc_ip) return of_type(FRAME_TYPE_LLC_IP, walk.l2_length() + 3);
    return of_type(FRAME_TYPE_LLC, walk.l2_length());
}

da_bits_e classify_group_mac(const mac_addr_t& address) {
    static constexpr mac_addr_t control_groups[] = {
        {0x01, 0x00, 0x0c, 0xcc, 0xcc, 0xcc},
        {0x01, 0x00, 0x0c, 0xcc, 0xcc, 0xcd},
        {0x01, 0x00, 0x0c, 0xcd, 0xcd, 0xd0},
        {0x01, 0x00, 0x5e, 0x90, 0x00, 0x01},
    };
    // Three bytes decide here, so the whole 01:80:c2 block is control, while the groups above must
    // match in all six. The caller must already know that the address is a group one: any other
    // would come out as `DA_GROUP`.
    const bool ieee_reserved = address[0] == 0x01 && address[1] == 0x80 && address[2] == 0xc2;
    // As words: a comparison of addresses as arrays is a call for each.
    const u64 word = mac_word(address);
    const bool control = std::ranges::any_of(
        control_groups, [word](const mac_addr_t& group) { return mac_word(group) == word; });
    return ieee_reserved || control ? DA_L2_CONTROL : DA_GROUP;
}

}  // namespace fwd
