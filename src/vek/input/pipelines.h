// The choice of a frame's ingress pipeline: the first row whose bits the frame's decode key has.
#pragma once

#include <string_view>

#include "npu/decode.h"

namespace fwd {

// A key matches when the bits chosen by mask equal value. A bit in both must be set in the key, a
// bit in mask alone must be clear, and a bit in neither is not tested. For example, with(4) then
// without(1) gives value 4 and mask 5, so key 6 matches (6 & 5 is 4) and key 7 does not (7 & 5 is
// 5).
struct baf_val_mask_t {
    decode_key value = 0, mask = 0;

    FWD_INLINE constexpr bool matches(decode_key key) const { return (key & mask) == value; }
    // A bit named by both with and without ends up required, in either order, because without
    // leaves value as it was.
    constexpr baf_val_mask_t with(auto... set) const {
        return {(value | ... | bits(set)), (mask | ... | bits(set))};
    }
    constexpr baf_val_mask_t without(auto... clear) const { return {value, (mask | ... | bits(clear))}; }

private:
    // Lets ready-made masks, such as provider_frame, stand beside fields in one call of with or
    // without.
    static constexpr decode_key bits(decode_key key) { return key; }
    static constexpr decode_key bits(auto field) { return key_bits(field); }
};

struct pipeline_row {
    prot_tcam_result_vector_e pipeline;
    std::string_view title;
    baf_val_mask_t bits;
};

namespace pipeline_rows {

using f = baf_f;
using l3 = f::mark_l3;
using l2 = f::mark_l2;

// Passed to without, this asks for each of its bits to be clear, so a da_bits value that shares
// even one bit with DA_L2_CONTROL is refused too.
inline constexpr decode_key not_for_us_alone = key_bits(f::da_bits, DA_L2_CONTROL);
inline constexpr decode_key provider_frame = key_bits(f::frame_type, FRAME_TYPE_PROVIDER);
// 7 is binary 111, so without(not_plain_ethernet) accepts a frame only if the low three bits of
// its frame_type are zero.
inline constexpr decode_key not_plain_ethernet = key_bits(f::frame_type, 7);

inline constexpr auto routed =
    baf_val_mask_t{}.with(f::to_us, f::line_status_up).without(f::l2_uidb, not_plain_ethernet);
// The IPv4 rows all build on these checks, so a frame that fails one, say with ttl_gt_1 clear,
// matches no row and ends as PROT_DECODE_VECTOR_IPV4_EXCEPTION.
inline constexpr auto ipv4 = routed.with(
    l3::ipv4_en, key_version_right, f::v4::payloadlen_gte_4, f::v4::frame_gte_hdrtotlen,
    f::v4::frame_gte_hdrlen, f::v4::hdrlen_vld, f::v4::hdr_chksum_vld, f::v4::addr_sane, f::v4::ttl_gt_1);
inline constexpr auto ipv6 =
    routed.with(l3::ipv6_en, key_version_right, f::v6::payloadlen_gte_4, f::v6::frame_gte_hdrtotlen,
                f::v6::frame_gte_40, f::v6::addr_sane, f::v6::hop_limit_gt_1);
inline constexpr auto mpls =
    routed.with(l3::mpls_en, f::mpls::mpls_lt_5_labels, f::mpls::mpls_ttl_gt_1).without(not_for_us_alone);
inline constexpr auto vpws = baf_val_mask_t{}.with(f::l2_uidb).without(l2::vpls);
// Provider frames are barred from every VPLS row and so end as a miss, while VPWS bars them from
// its racetrack alone.
inline constexpr auto vpls = baf_val_mask_t{}.with(f::l2_uidb, l2::vpls).without(provider_frame);

// What the port makes of a protocol's frames.
constexpr auto l3_racetrack(baf_val_mask_t frames) {
    // The global feature bit is not tested here, so a frame that has it can still take the
    // racetrack.
    return frames.with(f::port_bits_rt_l3).without(f::port_bits_sat);
}
// Normal, global and satellite exclude one another: the satellite bit picks the last, and with it
// clear the global feature bit decides between the other two. Their order among themselves
// therefore does not matter.
constexpr auto normal(baf_val_mask_t frames) {
    return frames.without(f::port_bits_sat, f::port_bits_gbl_feature);
}
constexpr auto global(baf_val_mask_t frames) {
    return frames.with(f::port_bits_gbl_feature).without(f::port_bits_sat);
}
constexpr auto satellite(baf_val_mask_t frames) { return frames.with(f::port_bits_sat); }
constexpr auto l2_racetrack(baf_val_mask_t frames) {
    return frames.with(l2::rt, f::line_status_up, f::port_bits_rt_l2)
        .without(f::port_bits_sat, provider_frame);
}

// clang-format off
inline constexpr pipeline_row ipv4_rows[] = {
    {PROT_DECODE_VECTOR_IPV4_RACETRACK, "IPv4 racetrack", l3_racetrack(ipv4)
        .with(l3::rt_v4, f::v4::no_more_frags, f::v4::frag_offset_0, f::v4::not_gre, f::v4::no_ip_options, key_not_igmp)
        .without(f::v4::is_mcast, f::v4::addr_bootp_dhcp)},
    {PROT_DECODE_VECTOR_IPV4_BOOTP_DHCP,     "IPV4 bootp/dhcp",     ipv4.with(f::v4::addr_bootp_dhcp)},
    {PROT_DECODE_VECTOR_IPV4_NORMAL,         "IPv4 Normal",         normal(ipv4)},
    {PROT_DECODE_VECTOR_IPV4_GLOBAL_FEATURE, "IPV4 global feature", global(ipv4)},
    {PROT_DECODE_VECTOR_IPV4_SATELLITE,      "IPv4 satellite",      satellite(ipv4)},
};
// An eligible frame usually fits the normal row as well, so the racetrack has to stand first. One
// with dip_is_multicast set fails it and falls to the later rows.
inline constexpr pipeline_row ipv6_rows[] = {
    {PROT_DECODE_VECTOR_IPV6_RACETRACK, "IPv6 racetrack", l3_racetrack(ipv6).with(l3::rt_v6)
        .without(f::v6::dip_is_multicast, f::v6::sip_is_link_local, f::v6::dip_is_link_local, f::v6::nxthdr_is_gre)},
    {PROT_DECODE_VECTOR_IPV6_NORMAL,         "IPv6 normal",         normal(ipv6)},
    {PROT_DECODE_VECTOR_IPV6_GLOBAL_FEATURE, "IPv6 global feature", global(ipv6)},
    {PROT_DECODE_VECTOR_IPV6_SATELLITE,      "IPv6 satellite",      satellite(ipv6)},
};
inline constexpr pipeline_row mpls_rows[] = {
    {PROT_DECODE_VECTOR_MPLS_RACETRACK, "MPLS racetrack", l3_racetrack(mpls)
        .with(l3::rt_mpls, f::mpls::mpls_gt_1_label, f::mpls::mpls_inner_label_not_gal, f::mpls::mpls_outer_label_gt_15)},
    {PROT_DECODE_VECTOR_MPLS_NORMAL,         "MPLS normal",         normal(mpls)},
    {PROT_DECODE_VECTOR_MPLS_GLOBAL_FEATURE, "MPLS global feature", global(mpls)},
    {PROT_DECODE_VECTOR_MPLS_SATELLITE,      "MPLS satellite",      satellite(mpls)},
};
// A racetrack comes first, and takes only frames of a known Layer 3 type.
inline constexpr pipeline_row vpws_rows[] = {
    {PROT_DECODE_VECTOR_VPWS_RACETRACK, "VPWS racetrack", l2_racetrack(vpws)},
    {PROT_DECODE_VECTOR_VPWS_NORMAL,    "VPWS normal",    vpws.without(f::port_bits_sat)},
    {PROT_DECODE_VECTOR_VPWS_SATELLITE, "VPWS satellite", satellite(vpws)},
};
inline constexpr pipeline_row vpls_rows[] = {
    {PROT_DECODE_VECTOR_VPLS_RACETRACK, "VPLS racetrack", l2_racetrack(vpls).without(not_for_us_alone)},
    {PROT_DECODE_VECTOR_VPLS_NORMAL,    "VPLS normal",    vpls.without(f::port_bits_sat)},
    {PROT_DECODE_VECTOR_VPLS_SATELLITE, "VPLS satellite", satellite(vpls)},
};
// clang-format on

inline constexpr std::span<const pipeline_row> all[] = {ipv4_rows, ipv6_rows, mpls_rows, vpws_rows,
                                                        vpls_rows};

}  // namespace pipeline_rows

// Order decides between rows that overlap: an IPv4 frame with addr_bootp_dhcp takes the bootp row
// even when its satellite bit is set.
FWD_INLINE prot_tcam_result_vector_e first_match(std::span<const pipeline_row> rows, decode_key key,
                                                 prot_tcam_result_vector_e otherwise) {
#pragma GCC unroll 5
    // Five is the length of the longest table, ipv4_rows; a longer one should raise the count with
    // it.
    for (const pipeline_row& row : rows)
        if (row.bits.matches(key)) return row.pipeline;
    return otherwise;
}

// `header` has the frame's findings written to it.
FWD_INLINE prot_tcam_result_vector_e choose_pipeline(const baf_hdr_ing_st& header,
                                                     const decoded_frame& frame) {
    using namespace pipeline_rows;
    constexpr auto miss = PROT_DECODE_VECTOR_INVALID_FRAME_TCAM_MISS;
    // The sources are ORed, so a bit set in one counts as set whatever the others hold. The value
    // of da_bits goes in unshifted, at the low end of the key.
    const decode_key key = (load_le<u64>(header.bytes) & key_header_bytes) | frame.key | header[f::da_bits];

    // Tested before the tables, so control frames get this vector on bridged and routed interfaces
    // alike.
    if (header[f::da_bits] == DA_L2_CONTROL || header[f::port_bits_force_l2_ctrl_vector] || frame.is_cfm)
        [[unlikely]]
        return PROT_DECODE_VECTOR_L2_CONTROL;
    if (header[f::l2_uidb]) {
        const std::span<const pipeline_row> rows = header[l2::vpls] ? vpls_rows : vpws_rows;
        // The bool serves as an offset: for an unknown Layer 3 type it is 1, which drops the
        // racetrack row and starts at the normal one. The racetrack must therefore stay at index 0
        // in both tables.
        return first_match(rows.subspan(frame.l3_type() == bufhdr_l3_type_other_e), key, miss);
    }
    switch (frame.l3_type()) {
    [[likely]] case bufhdr_l3_type_ipv4_e:
        return first_match(ipv4_rows, key, PROT_DECODE_VECTOR_IPV4_EXCEPTION);
    case bufhdr_l3_type_ipv6_e: return first_match(ipv6_rows, key, PROT_DECODE_VECTOR_IPV6_EXCEPTION);
    case bufhdr_l3_type_mpls_e: return first_match(mpls_rows, key, PROT_DECODE_VECTOR_MPLS_EXCEPTION);
    default: return miss;
    }
}

}  // namespace fwd
