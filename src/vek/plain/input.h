// The plain way of "vek-input", beside the general way (vek/input/classify.h): the frames that most traffic
// is made of, which it comes to the same for in fewer steps, and declines the rest.
#pragma once

#include <algorithm>
#include <array>
#include <type_traits>

#include <immintrin.h>

#include "base/frame_memo.h"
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

// Every constant of `plain_frames::take_four_ipv4`'s tests of the buffers' fields, in one block, so that its
// loop finds them all at one address.
struct four_in_place_constants {
    using constant = register_constant;
    static constexpr u32 l2_length = sizeof(ether_hdr);
    constant low = constant::words(0xffff), untagged = constant::words(l2_length << 16),
             l2_len = constant::words(0xff0000), shortest = constant::words(l2_length + sizeof(ipv6_hdr_st)),
             behind = constant::words(l2_length);
};
inline constexpr four_in_place_constants four_in_place_constants_block{};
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
// steps find it once, for a clean header of each family, whenever either differs from the last packet's.
// What it learns comes from the interface's record and its port's alone, which the agent writes between
// frames: a thread keeps one from frame to frame until the agent next writes such a record (thread_memo,
// until_tables_written). A node classifies a frame by a copy on its stack, whose fields the loop then finds
// at known places, and gives the thread's what the copy learnt:
//
//     plain_frames& kept = plain_frames::of_thread();
//     plain_frames plain = kept;
//     ... plain.classify(buffer) ...
//     plain.keep_in(kept);
class plain_frames {
public:
    // This thread's, for the frame about to be classified: before its first packet.
    static plain_frames& of_thread() {
        static thread_local thread_memo<plain_frames, until_tables_written> kept;
        return kept.in_frame();
    }

    // Once a frame is classified: the interface that it learnt last, if the thread's is another.
    FWD_INLINE void keep_in(plain_frames& kept) const {
        if (sw_if_index_ != kept.sw_if_index_ || l2_length_ != kept.l2_length_) [[unlikely]]
            kept = *this;
    }

    // As if new, once a record that it learnt from may have been written: no frame matches a template until
    // an interface is learnt.
    FWD_COLD void clear(bool) { *this = plain_frames{}; }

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
        const bool learnt = bare ? u64{buffer.sw_if_index[RX]} == bare_interface_
                                 : buffer.sw_if_index[RX] == sw_if_index_ && l2_length == l2_length_;
        if (!learnt) [[unlikely]]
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

    // Four frames at once, as `classify<l2_shape::bare>` takes each: true if all four are plain IPv4 frames,
    // untagged, of the interface learnt last, a routed one, and so go to `ipv4_next()`; false, having
    // written nothing, if any is not, or the interface is to be learnt first. The buffers' fields, the
    // templates and the headers of all four are tested together, each test one step for the four.
    FWD_INLINE bool take_four_ipv4(vlib_buffer_t* const* buffers) const {
        if (bridged_ || l2_length_ != sizeof(ether_hdr)) [[unlikely]]
            return false;
        return take_four_ipv4(ipv4_fours(), buffers);
    }

    // What the fours after one that `take_four_ipv4` took are tested against and given, while the interface
    // learnt stays the same: a loop keeps it as a value of its own, which no store to a buffer can change,
    // and takes each four by it, with no test of the interface's own.
    struct ipv4_way {
        __m128i interface;  // the index, in each lane
        __m128i header;     // the ingress header, a value that stays in a register
        u64 behind_header;
        const detail::header_pattern* pattern;
    };
    FWD_INLINE ipv4_way ipv4_fours() const {
        static_assert(sizeof(baf_hdr_ing_st) == sizeof(__m128i));
        return {_mm_set1_epi32(int(sw_if_index_)),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(&ipv4_.header)), ipv4_.behind_header,
                &ipv4_.pattern};
    }
    FWD_INLINE static bool take_four_ipv4(const ipv4_way& way, vlib_buffer_t* const* buffers) {
        constexpr u32 l2_length = sizeof(ether_hdr);
        const u8* const frames[4] = {buffers[0]->data(), buffers[1]->data(), buffers[2]->data(),
                                     buffers[3]->data()};
        const detail::four_ipv4_headers headers(frames[0] + l2_length, frames[1] + l2_length,
                                                frames[2] + l2_length, frames[3] + l2_length);
        __m128i lengths;
        const __m128i misplaced = four_in_place(buffers, way.interface, lengths);
        if (!headers.clean(lengths, _mm_or_si128(misplaced, four_mismatch(frames, *way.pattern))))
            return false;
#pragma GCC unroll 4
        for (size_t lane = 0; lane < 4; ++lane) {
            vek_vnet_buffer_st& metadata = vek_buffer(*buffers[lane]);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(&metadata.baf_hdr), way.header);
            store_le<u64>(reinterpret_cast<u8*>(&metadata) + routed_behind_at, way.behind_header);
        }
        return true;
    }
    FWD_INLINE vekinput_next_t ipv4_next() const { return ipv4_.next; }

private:
    // Whether four buffers hold each an untagged frame of the interface in `interface`'s lanes from its
    // start, with the bytes of an IPv6 header behind the Layer 2 header in the first buffer: 0 if they do;
    // and what each frame holds from its network header on, a lane each. Their fields are read in one load a
    // buffer, and the lanes made of its first, third and fifth words.
    FWD_INLINE static __m128i four_in_place(vlib_buffer_t* const* buffers, __m128i interface,
                                            __m128i& lengths) {
        static_assert(offsetof(vlib_buffer_t, current_data) == 0 &&
                      offsetof(vlib_buffer_t, current_length) == 2 &&
                      offsetof(vlib_buffer_t, total_length_not_including_first_buffer) == 8 &&
                      offsetof(vlib_buffer_t, l2_len) == 10 && offsetof(vlib_buffer_t, sw_if_index) == 16);
        const auto fields = [&](size_t lane) {
            return _mm256_load_si256(reinterpret_cast<const __m256i*>(buffers[lane]));
        };
        const __m256i f0 = fields(0), f1 = fields(1), f2 = fields(2), f3 = fields(3);
        const __m256i firsts =
            _mm256_unpacklo_epi64(_mm256_unpacklo_epi32(f0, f1), _mm256_unpacklo_epi32(f2, f3));
        const __m128i thirds = _mm256_castsi256_si128(
            _mm256_unpacklo_epi64(_mm256_unpackhi_epi32(f0, f1), _mm256_unpackhi_epi32(f2, f3)));
        const __m128i starts = _mm256_castsi256_si128(firsts),
                      interfaces = _mm256_extracti128_si256(firsts, 1);
        const detail::four_in_place_constants& k = detail::hidden(detail::four_in_place_constants_block);
        const __m128i low = k.low.half_here();
        const __m128i in_first = _mm_srli_epi32(starts, 16);
        const __m128i wrong = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(starts, low), _mm_xor_si128(interfaces, interface)),
            _mm_or_si128(_mm_and_si128(_mm_xor_si128(thirds, k.untagged.half_here()), k.l2_len.half_here()),
                         _mm_cmpgt_epi32(k.shortest.half_here(), in_first)));
        lengths = _mm_sub_epi32(_mm_add_epi32(in_first, _mm_and_si128(thirds, low)), k.behind.half_here());
        return wrong;
    }

    // Whether the Layer 2 headers of four untagged frames all match a template: 0 if they do.
    FWD_INLINE static __m128i four_mismatch(const u8* const (&frames)[4],
                                            const detail::header_pattern& pattern) {
        const __m128i value = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern.value.data()));
        const auto differs = [&](size_t lane) {
            return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(frames[lane])), value);
        };
        const __m128i any =
            _mm_or_si128(_mm_or_si128(differs(0), differs(1)), _mm_or_si128(differs(2), differs(3)));
        return _mm_and_si128(any, _mm_load_si128(reinterpret_cast<const __m128i*>(pattern.mask.data())));
    }

    // What a plain frame of one family comes to, and the header it has. Until the interface is learnt, no
    // frame matches its template.
    struct outcome {
        detail::header_pattern pattern = never_pattern(sizeof(ether_hdr));
        baf_hdr_ing_st header;
        u16 vrf = 0;                                // of a routed frame
        vekinput_next_t next = VEKINPUT_NEXT_DROP;  // such frames take the general way
        u64 behind_header = 0;  // of an untagged routed frame: the metadata's bytes at `routed_behind_at`
    };

    // What `take_routed` writes lies in the metadata's first bytes: the header, and the word behind it that
    // ends with `fabric_trips`. Those behind the header's first 15 bytes are written as one, over the
    // header's last.
    static constexpr size_t routed_behind_at = sizeof(baf_hdr_ing_st) - 1;
    static_assert(offsetof(vek_vnet_buffer_st, baf_hdr) == 0 &&
                  offsetof(vek_vnet_buffer_st, disposition) == sizeof(baf_hdr_ing_st) &&
                  offsetof(vek_vnet_buffer_st, dst_format) == sizeof(baf_hdr_ing_st) + 1 &&
                  offsetof(vek_vnet_buffer_st, plu_flags) == sizeof(baf_hdr_ing_st) + 2 &&
                  offsetof(vek_vnet_buffer_st, ip_hdr_offset) == sizeof(baf_hdr_ing_st) + 3 &&
                  offsetof(vek_vnet_buffer_st, vrf) == sizeof(baf_hdr_ing_st) + 4 &&
                  offsetof(vek_vnet_buffer_st, fabric_trips) == sizeof(baf_hdr_ing_st) + 6 &&
                  offsetof(vek_vnet_buffer_st, fabric_trips) + 1 == routed_behind_at + sizeof(u64));

    // Those bytes as `take_routed` writes them for an untagged frame.
    static u64 routed_behind_header(const outcome& found) {
        vek_vnet_buffer_st made{};
        take_routed<true>(made, found.header, found.vrf, sizeof(ether_hdr));
        return load_le<u64>(reinterpret_cast<const u8*>(&made) + routed_behind_at);
    }

    // A labelled frame's VRF is not written. A routed IP frame that matches its template is plain: one of a
    // family without plain frames matches none but those whose header starts with a zero byte, which is
    // not clean.
    template <bool HasVrf>
    FWD_INLINE static vekinput_next_t take_routed(vlib_buffer_t& buffer, const outcome& found,
                                                  u32 l2_length) {
        take_routed<HasVrf>(buffer, found.header, found.vrf, l2_length);
        return found.next;
    }
    template <bool HasVrf>
    FWD_INLINE static void take_routed(vlib_buffer_t& buffer, const baf_hdr_ing_st& header, u16 vrf,
                                       u32 l2_length) {
        take_routed<HasVrf>(vek_buffer(buffer), header, vrf, l2_length);
    }
    template <bool HasVrf>
    FWD_INLINE static void take_routed(vek_vnet_buffer_st& metadata, const baf_hdr_ing_st& header, u16 vrf,
                                       u32 l2_length) {
        metadata.enter_graph(header, DST_FORMAT_LINE);
        metadata.ip_hdr_offset = u8(l2_length);
        if constexpr (HasVrf) metadata.vrf = vrf;
    }

    // Of an interface whose frames have a subscriber's record, or none, no frame is plain.
    FWD_COLD void learn(u32 sw_if_index, u32 l2_length) {
        sw_if_index_ = sw_if_index;
        l2_length_ = l2_length;
        bare_interface_ = l2_length == sizeof(ether_hdr) ? sw_if_index : ~u64{0};
        ipv4_ = ipv6_ = mpls_ = {};
        ipv4_.pattern = ipv6_.pattern = mpls_.pattern = never_pattern(l2_length);
        const uidb_config_t& record = vekinput_main.uidb_config[sw_if_index];
        const u8 port_index = record.baf_hdr[baf_f::baf_port];
        const port_config_t& port = vekinput_main.port_config[port_index];
        if (record.baf_hdr[baf_f::mark_l3::read_bng_uidb_ext] || !record.configured()) [[unlikely]]
            return;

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
        ipv4_.behind_header = routed_behind_header(ipv4_);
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
    u64 bare_interface_ = ~u64{0};  // the same, if it was learnt for untagged frames; else no interface's
    u64 own_mac_ = 0, secondary_mac_ = 0;
    bool bridged_ = false;  // the interface bridges or cross-connects its frames
    outcome ipv4_, ipv6_, mpls_;
};

}  // namespace fwd
