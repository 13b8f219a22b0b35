// The plain way of "vek-input", beside the general way (vek/input/classify.h): the frames that most traffic
// is made of, which it comes to the same for in fewer steps, and declines the rest.
#pragma once

#include <algorithm>
#include <array>
#include <type_traits>

#include <immintrin.h>

#include "vek/input/classify.h"

namespace fwd {

// A clean IPv6 header's key also says what the header carries. No pipeline that takes one asks, the
// pipeline's number takes the place of those bits in the header, and the rest are not written to it: one
// header serves all.
namespace detail {
inline constexpr decode_key carried_by_ipv6 =
    key_bits(baf_f::v6::nxthdr_is_icmp_v6) | key_bits(baf_f::v6::nxthdr_is_sctp) |
    key_bits(baf_f::v6::nxthdr_is_udp) | key_bits(baf_f::v6::nxthdr_is_tcp) | key_ipv4_in_ipv6;
inline constexpr auto asks_what_ipv6_carries = [](std::span<const pipeline_row> rows) {
    return std::ranges::any_of(rows, [](const pipeline_row& row) { return row.bits.mask & carried_by_ipv6; });
};
static_assert(!asks_what_ipv6_carries(pipeline_rows::ipv6_rows));
static_assert(!asks_what_ipv6_carries(pipeline_rows::vpws_rows) &&
              !asks_what_ipv6_carries(pipeline_rows::vpls_rows));
static_assert((carried_by_ipv6 & 0xffff & ~key_bits(baf_f::rt_result)) == 0);
static_assert((carried_by_ipv6 & (key_bits(baf_f::l3_type) | key_bits(baf_f::frame_type))) == 0);

// The bytes of a plain frame's Layer 2 header, where each is to be compared: its destination on a routed
// interface and the type of the family. Those between (the source and the tags) and behind it are left out.
inline constexpr u32 pattern_size = 32;
struct header_pattern {
    alignas(pattern_size) std::array<u8, pattern_size> value{}, mask{};
};
static_assert(sizeof(ipv6_hdr_st) >= pattern_size - sizeof(ether_hdr),
              "a plain frame holds the bytes compared");

// The first bytes of a frame, as many as its shape's longest Layer 2 header.
template <bool Bare>
struct header_bytes;

template <>
struct header_bytes<true> {
    __m128i bytes;
    FWD_INLINE static header_bytes of(const u8* frame) {
        return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(frame))};
    }
    FWD_INLINE bool matches(const header_pattern& pattern) const {
        const __m128i value = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern.value.data()));
        const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern.mask.data()));
        return _mm_testz_si128(_mm_xor_si128(bytes, value), mask);
    }
};
static_assert(sizeof(ether_hdr) <= sizeof(__m128i));

template <>
struct header_bytes<false> {
    __m256i bytes;
    FWD_INLINE static header_bytes of(const u8* frame) {
        return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(frame))};
    }
    FWD_INLINE bool matches(const header_pattern& pattern) const {
        const __m256i value = _mm256_load_si256(reinterpret_cast<const __m256i*>(pattern.value.data()));
        const __m256i mask = _mm256_load_si256(reinterpret_cast<const __m256i*>(pattern.mask.data()));
        return _mm256_testz_si256(_mm256_xor_si256(bytes, value), mask);
    }
};
static_assert(sizeof(__m256i) == pattern_size);
}  // namespace detail

// The shapes of the Layer 2 header that the plain way has a loop for, chosen once a frame: the bare Ethernet
// header, whose offsets are then known when the code is built, and any other that the device layer matched
// the interface by (its tags).
enum class l2_shape { bare, any };

// The plain way, for the frames of an interface that the general way would send on with the same header:
// an IPv4 or IPv6 packet behind the Layer 2 header that the device layer matched the interface by, its
// header clean and in the first buffer, and sent to the port's own address on a routed interface (which then
// sends it to the prefix pre-lookup), or to another station's on a bridged or cross-connected one. What
// those come to depends on the interface and the length of that header alone, so the general way's own
// steps find it once, for a clean header of each family, whenever either differs from the last frame's.
// Records change only while no frame is in hand, so one of these lasts a frame.
class plain_frames {
public:
    // What the general way would answer, or VEKINPUT_NEXT_DROP, having written nothing, for a frame
    // that is not plain. The bare shape declines every frame with tags.
    template <l2_shape Shape = l2_shape::any>
    FWD_INLINE vekinput_next_t classify(vlib_buffer_t& buffer) {
        constexpr bool bare = Shape == l2_shape::bare;
        const u32 l2_length = bare ? sizeof(ether_hdr) : buffer.l2_len;
        constexpr u32 longest = detail::pattern_size - 1;  // the IP header's first byte within the template
        if (buffer.current_data != 0 ||
            (bare ? buffer.l2_len != l2_length
                  : l2_length - sizeof(ether_hdr) > longest - sizeof(ether_hdr)) ||
            buffer.current_length < l2_length + sizeof(ipv6_hdr_st)) [[unlikely]]
            return VEKINPUT_NEXT_DROP;
        // A frame of the bare shape has the length that the last one learnt with, or the templates do not
        // match it yet.
        if (buffer.sw_if_index[RX] != sw_if_index_ || (!bare && l2_length != l2_length_)) [[unlikely]]
            learn(buffer.sw_if_index[RX], l2_length);

        // The Layer 2 header against the interface's template of each family, in one compare, which a family
        // whose frames are not plain never matches.
        const u8* const frame = buffer.current();
        const u8* const packet = frame + l2_length;
        const u32 length = buffer.length_in_chain() - l2_length;
        const auto take_plain = [&](const outcome& found, auto has_vrf) __attribute__((always_inline)) {
            if (!bridged_) [[likely]]
                return take_routed<decltype(has_vrf)::value>(buffer, found, l2_length);
            const u64 destination = destination_word(header_at<ether_hdr>(frame));
            if ((destination & 1) || destination == own_mac_ || destination == secondary_mac_) [[unlikely]]
                return VEKINPUT_NEXT_DROP;
            vek_buffer(buffer).enter_graph(found.header, DST_FORMAT_LINE);
            return found.next;
        };
        const detail::header_bytes<bare> header = detail::header_bytes<bare>::of(frame);
        if (header.matches(ipv4_.pattern)) [[likely]] {
            if (detail::is_clean_ipv4(header_at<ipv4_hdr_st>(packet), length)) [[likely]]
                return take_plain(ipv4_, std::true_type{});
        } else if (header.matches(ipv6_.pattern)) {
            if (detail::is_clean_ipv6(header_at<ipv6_hdr_st>(packet), length)) [[likely]]
                return take_plain(ipv6_, std::true_type{});
        } else if (header.matches(mpls_.pattern)) {
            // A clean label may start with a zero byte, as the template of a family without plain frames
            // asks.
            if (mpls_.next != VEKINPUT_NEXT_DROP && detail::is_clean_label(header_at<mpls_hdr_st>(packet)))
                [[likely]]
                return take_plain(mpls_, std::false_type{});
        }
        return VEKINPUT_NEXT_DROP;
    }

private:
    // What a plain frame of one family comes to, and the header it has. Until the interface is learnt, no
    // frame matches its template.
    struct outcome {
        detail::header_pattern pattern = never_pattern(sizeof(ether_hdr));
        baf_hdr_ing_st header;
        u16 vrf = 0;                                // of a routed frame
        vekinput_next_t next = VEKINPUT_NEXT_DROP;  // such frames take the general way
    };

    // A labelled frame's VRF is not written. A routed IP frame that matches its template is plain: one of a
    // family without plain frames matches none but those whose header starts with a zero byte, which is
    // not clean.
    template <bool HasVrf>
    FWD_INLINE static vekinput_next_t take_routed(vlib_buffer_t& buffer, const outcome& found,
                                                  u32 l2_length) {
        vek_vnet_buffer_st& metadata = vek_buffer(buffer);
        metadata.enter_graph(found.header, DST_FORMAT_LINE);
        metadata.ip_hdr_offset = u8(l2_length);
        if constexpr (HasVrf) metadata.vrf = found.vrf;
        return found.next;
    }

    // Of an interface whose frames have a subscriber's record, or none, no frame is plain.
    FWD_COLD void learn(u32 sw_if_index, u32 l2_length) {
        sw_if_index_ = sw_if_index;
        l2_length_ = l2_length;
        ipv4_ = ipv6_ = mpls_ = {};
        ipv4_.pattern = ipv6_.pattern = mpls_.pattern = never_pattern(l2_length);
        const uidb_config_t& record = vekinput_main.uidb_config[sw_if_index];
        if (record.baf_hdr[baf_f::mark_l3::read_bng_uidb_ext] || !record.configured()) [[unlikely]]
            return;

        const u8 port_index = record.baf_hdr[baf_f::baf_port];
        const port_config_t& port = vekinput_main.port_config[port_index];
        own_mac_ = mac_word(port.mac_address);
        secondary_mac_ = mac_word(port.secondary_mac_address);
        const baf_hdr_ing_st header = detail::header_template(record, port_index, port);
        bridged_ = header[baf_f::l2_uidb];
        ipv4_ = outcome_of(record, header, l2_length, bufhdr_l3_type_ipv4_e, detail::clean_ipv4_key,
                           VEKINPUT_NEXT_VEKPLU_V4_FWD_ING, VEKINPUT_NEXT_VEKPLU_V4_REV_ING);
        ipv6_ = outcome_of(record, header, l2_length, bufhdr_l3_type_ipv6_e, detail::clean_ipv6_key,
                           VEKINPUT_NEXT_VEKPLU_V6_FWD_ING, VEKINPUT_NEXT_VEKPLU_V6_REV_ING);
        // A routed interface sends a labelled frame to "vek-ingress".
        mpls_ = outcome_of(record, header, l2_length, bufhdr_l3_type_mpls_e, detail::clean_label_key,
                           VEKINPUT_NEXT_VEKINGRESS, VEKINPUT_NEXT_VEKINGRESS);
        const auto pattern_for = [&](const outcome& found, u16 type) {
            return found.next != VEKINPUT_NEXT_DROP ? pattern_of(l2_length, port.mac_address, type)
                                                    : never_pattern(l2_length);
        };
        ipv4_.pattern = pattern_for(ipv4_, ETHERTYPE_IPV4);
        ipv6_.pattern = pattern_for(ipv6_, ETHERTYPE_IPV6);
        mpls_.pattern = pattern_for(mpls_, ETHERTYPE_MPLS);
    }

    // A template that only frames whose network header starts with a zero byte match, which is no clean IP
    // header: the version is 4 or 6.
    static detail::header_pattern never_pattern(u32 l2_length) {
        detail::header_pattern pattern;
        pattern.mask[l2_length] = 0xff;
        return pattern;
    }

    // The tags between are those that the device layer matched the interface by, which the general way
    // does not read: an interface in Layer 2 mode takes any.
    detail::header_pattern pattern_of(u32 l2_length, const mac_addr_t& own, u16 type) const {
        detail::header_pattern pattern;
        if (!bridged_) {
            std::copy(own.begin(), own.end(), pattern.value.begin());
            std::fill_n(pattern.mask.begin(), own.size(), 0xff);
        }
        const u32 type_at = l2_length - sizeof(be16);
        store_be<u16>(&pattern.value[type_at], type);
        pattern.mask[type_at] = pattern.mask[type_at + 1] = 0xff;
        return pattern;
    }

    // A routed frame is plain if it goes on routed, to the pre-lookup of its family or with a label to
    // "vek-ingress", with its whole metadata written here; any other is plain wherever it goes.
    outcome outcome_of(const uidb_config_t& record, const baf_hdr_ing_st& header, u32 l2_length,
                       bufhdr_l3_type_e l3_type, decode_key clean_key, vekinput_next_t fwd,
                       vekinput_next_t rev) const {
        const decoded_frame frame{key_bits(baf_f::l3_type, l3_type) | clean_key, l2_length};
        vek_vnet_buffer_st metadata{};
        const vekinput_next_t next =
            detail::conclude(metadata, record, header, frame, bridged_ ? DA_OTHER_UNICAST : DA_TO_US);
        if (bridged_) return {{}, metadata.baf_hdr, 0, next};
        if ((next != fwd && next != rev) || metadata.ip_hdr_offset != l2_length) return {};
        return {{}, metadata.baf_hdr, metadata.vrf, next};
    }

    u32 sw_if_index_ = INVALID_INDEX;
    u32 l2_length_ = 0;
    u64 own_mac_ = 0, secondary_mac_ = 0;
    bool bridged_ = false;  // the interface bridges or cross-connects its frames
    outcome ipv4_, ipv6_, mpls_;
};

}  // namespace fwd
