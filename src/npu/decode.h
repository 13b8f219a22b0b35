// The frame decoder: what the headers of a frame say, in the terms of the ingress header. It reads the
// frame and nothing else, so the passes that uncover an inner frame use it as the input node does.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <utility>

#include <immintrin.h>

#include "npu/ports.h"
#include "wire/ethernet.h"
#include "wire/ip.h"
#include "wire/mpls.h"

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
decode_key decode_ipv6_in_full(const ipv6_hdr_st& ip, u32 length);
decode_key decode_mpls(bytes_view packet);
decode_key decode_mpls_in_full(bytes_view packet);
decoded_frame decode_other(bytes_view frame, u32 l2_length, u16 type, bool in_pppoe);

FWD_INLINE bool ipv4_addresses_sane(u32 source, u32 destination) {
    if (source == 0) return destination == ~0U;
    return source != ~0U && source >> 28 != 0xe && source >> 24 != 127 && destination != 0;
}

// A finding of a header: its bit in the key, and whether the header has it. A list of them gives both the
// header's key and whether the header is clean, as most are: `key_of` and `has_key` below.
template <class Test>
struct decode_finding {
    decode_key bit;
    Test test;
};
template <class Test>
decode_finding(decode_key, Test) -> decode_finding<Test>;

// The test is taken in line wherever the list is.
#define FWD_FINDING(bit, ...)                                             \
    ::fwd::detail::decode_finding {                                       \
        bit, [&]() __attribute__((always_inline)) { return __VA_ARGS__; } \
    }

// Every finding of an IPv4 header: `with` is given them all.
FWD_INLINE auto with_ipv4_findings(const ipv4_hdr_st& ip, u32 length, auto with) {
    using v4 = baf_f::v4;
    const u32 source = ip.src.value(), destination = ip.dst.value();
    return with(FWD_FINDING(key_bits(v4::frame_gte_hdrlen), true),
                FWD_FINDING(key_bits(v4::is_mcast), is_multicast(ip.dst)),
                FWD_FINDING(key_bits(v4::no_more_frags), !(ip.fragment.value() & ip.more_fragments)),
                FWD_FINDING(key_bits(v4::frag_offset_0), ip.fragment_offset() == 0),
                FWD_FINDING(key_bits(v4::not_gre), ip.protocol != IP_PROTO_GRE),
                FWD_FINDING(key_bits(v4::frame_gte_hdrtotlen), length >= ip.packet_length()),
                FWD_FINDING(key_bits(v4::addr_bootp_dhcp), source == 0 && destination == ~0U),
                FWD_FINDING(key_bits(v4::addr_sane), ipv4_addresses_sane(source, destination)),
                FWD_FINDING(key_bits(v4::ttl_gt_1), ip.ttl > 1),
                FWD_FINDING(key_not_igmp, ip.protocol != IP_PROTO_IGMP));
}

// The findings of a header without options, beside those of every header.
FWD_INLINE auto with_ipv4_plain_findings(const ipv4_hdr_st& ip, auto with) {
    using v4 = baf_f::v4;
    return with(FWD_FINDING(key_version_right | key_bits(v4::hdrlen_vld) | key_bits(v4::no_ip_options), true),
                FWD_FINDING(key_bits(v4::payloadlen_gte_4), ip.packet_length() >= sizeof ip + 4),
                FWD_FINDING(key_bits(v4::hdr_chksum_vld), sums_to_ffff(bytes_of(ip))));
}

// The key of the findings that are true.
inline constexpr auto key_of = [](const auto&... found) __attribute__((always_inline)) {
    return ((found.test() ? found.bit : 0) | ...);
};

// Whether the findings are just those of `Key`. It stops at the first that is not, so that a header that
// has them all takes a test and a branch a finding, where its key takes several instructions for each.
template <decode_key Key>
inline constexpr auto has_key = [](const auto&... found) __attribute__((always_inline)) {
    return (... && (found.test() == bool(Key & found.bit)));
};

// What a clean header is found to be: what the racetrack pipeline asks of it.
inline constexpr decode_key clean_ipv4_key =
    key_bits(baf_f::v4::frame_gte_hdrlen) | key_bits(baf_f::v4::no_more_frags) |
    key_bits(baf_f::v4::frag_offset_0) | key_bits(baf_f::v4::not_gre) |
    key_bits(baf_f::v4::frame_gte_hdrtotlen) | key_bits(baf_f::v4::addr_sane) |
    key_bits(baf_f::v4::ttl_gt_1) | key_not_igmp | key_version_right | key_bits(baf_f::v4::hdrlen_vld) |
    key_bits(baf_f::v4::no_ip_options) | key_bits(baf_f::v4::payloadlen_gte_4) |
    key_bits(baf_f::v4::hdr_chksum_vld);

// What a clean IPv6 header is found to be, beside what it carries: what the racetrack pipeline asks of it.
inline constexpr decode_key clean_ipv6_key =
    key_bits(baf_f::v6::frame_gte_40) | key_bits(baf_f::v6::payloadlen_gte_4) |
    key_bits(baf_f::v6::frame_gte_hdrtotlen) | key_bits(baf_f::v6::addr_sane) |
    key_bits(baf_f::v6::hop_limit_gt_1) | key_version_right;

// The key of a header that is all there, found finding by finding.
FWD_INLINE decode_key decode_ipv4_in_full(const ipv4_hdr_st& ip, bytes_view packet, u32 length) {
    const decode_key key = with_ipv4_findings(ip, length, key_of);
    if (ip.version_ihl != ip.no_options) [[unlikely]]
        return key | decode_ipv4_options(ip, packet);
    return key | with_ipv4_plain_findings(ip, key_of);
}

// The findings of a clean header that single bytes decide, as 16 bytes of the header from its identification
// on, compared at once: the fragment's bits, which must all be clear, and the bytes that must not equal one
// of a few values under a mask: a TTL of 0 or 1, GRE and IGMP, a source on loopback or in a group, a
// destination in a group.
// 16 bytes, `rest` but at the places given.
consteval std::array<u8, 16> bytes_at(std::initializer_list<std::pair<size_t, u8>> at, u8 rest = 0) {
    std::array<u8, 16> made{};
    made.fill(rest);
    for (const auto& [place, value] : at) made[place] = value;
    return made;
}

struct ipv4_byte_tests {
    static constexpr size_t from = offsetof(ipv4_hdr_st, id);
    static constexpr size_t fragment = offsetof(ipv4_hdr_st, fragment) - from,
                            ttl = offsetof(ipv4_hdr_st, ttl) - from,
                            protocol = offsetof(ipv4_hdr_st, protocol) - from,
                            source = offsetof(ipv4_hdr_st, src) - from,
                            destination = offsetof(ipv4_hdr_st, dst) - from;
    static_assert(sizeof(ipv4_hdr_st) - from == 16);

    using bytes = std::array<u8, 16>;
    // The fragment's bits that a clean header has clear: more fragments, and the offset.
    alignas(16) static constexpr bytes fragmented =
        bytes_at({{fragment, (ipv4_hdr_st::more_fragments | ipv4_hdr_st::offset_mask) >> 8},
                  {fragment + 1, ipv4_hdr_st::offset_mask & 0xff}});
    // Two compares of the bytes under a mask, each failing the header where a byte equals the value. Where a
    // mask leaves a byte out, its value is 0xff, which no byte under a mask of 0 equals.
    alignas(16) static constexpr bytes first_mask =
        bytes_at({{ttl, 0xfe}, {protocol, 0xff}, {source, 0xff}, {destination, 0xf0}});
    alignas(16) static constexpr bytes first =
        bytes_at({{ttl, 0}, {protocol, IP_PROTO_GRE}, {source, 127}, {destination, 0xe0}}, 0xff);
    alignas(16) static constexpr bytes second_mask = bytes_at({{protocol, 0xff}, {source, 0xf0}});
    alignas(16) static constexpr bytes second = bytes_at({{protocol, IP_PROTO_IGMP}, {source, 0xe0}}, 0xff);

    FWD_INLINE static __m128i of(const bytes& value) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(value.data()));
    }
    // Whether the header passes all of them.
    FWD_INLINE static bool pass(const ipv4_hdr_st& ip) {
        const __m128i header = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start_of(ip) + from));
        const __m128i failed =
            _mm_or_si128(_mm_cmpeq_epi8(_mm_and_si128(header, of(first_mask)), of(first)),
                         _mm_cmpeq_epi8(_mm_and_si128(header, of(second_mask)), of(second)));
        return _mm_testz_si128(header, of(fragmented)) && _mm_testz_si128(failed, failed);
    }
};

// Whether a header that is all there is clean: its key would be `clean_ipv4_key`. `length` is what the frame
// holds from the header on. It comes to the findings of `with_ipv4_findings` and `with_ipv4_plain_findings`
// (decode_test holds the two to one answer), with those of single bytes tested at once.
FWD_INLINE bool is_clean_ipv4(const ipv4_hdr_st& ip, u32 length) {
    const u32 source = ip.src.value(), destination = ip.dst.value();
    // Of the addresses beside their first bytes' classes: no source 0.0.0.0 (not sane, or a host without
    // an address), no broadcast source, no destination 0.0.0.0.
    return ip.version_ihl == ip.no_options && ipv4_byte_tests::pass(ip) && length >= ip.packet_length() &&
           ip.packet_length() >= sizeof ip + 4 && source != 0 && source != ~0U && destination != 0 &&
           sums_to_ffff(bytes_of(ip));
}

// Of an object in memory, a reference that the compiler cannot see through: it reads the object where it
// lies, not the values that it knows from its definition.
template <class T>
FWD_INLINE const T& hidden(const T& object) {
    const T* at = &object;
    __asm__("" : "+r"(at));
    return *at;
}

// A constant of a whole register, read from memory where it is used. The compiler would build one of equal
// words from an immediate, in three instructions each time that it runs short of registers; behind an
// address that it cannot see through, it stays a load, which the instruction that uses it takes as its
// operand. Constants used together are best members of one block read through one such address (`hidden`),
// which the compiler then finds once for all of them.
struct alignas(32) register_constant {
    std::array<u8, 32> bytes{};

    // Of two lanes alike.
    static constexpr register_constant twice(const std::array<u8, 16>& lane) {
        register_constant made;
        for (size_t at = 0; at < 16; ++at) made.bytes[at] = made.bytes[at + 16] = lane[at];
        return made;
    }
    // Of 32-bit words alike.
    static constexpr register_constant words(u32 value) {
        register_constant made;
        for (size_t at = 0; at < 32; ++at) made.bytes[at] = u8(value >> at % 4 * 8);
        return made;
    }
    FWD_INLINE __m256i wide() const { return hidden(*this).wide_here(); }
    FWD_INLINE __m128i half() const { return hidden(*this).half_here(); }

    // Of a constant that is already read through a hidden reference.
    FWD_INLINE __m256i wide_here() const {
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes.data()));
    }
    FWD_INLINE __m128i half_here() const {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes.data()));
    }
};

// Every constant of the tests of `four_ipv4_headers`, in one block.
struct four_ipv4_constants {
    using tests = ipv4_byte_tests;
    using constant = register_constant;
    // Of 0xffff modulo 2^32: a sum times it is at most ~0U / 0xffff just where the sum is a multiple of
    // 0xffff.
    static constexpr u32 sum_inverse_of_ffff = 0xfffe'ffff;
    static_assert(u32(0xffff * sum_inverse_of_ffff) == 1);
    constant first_mask = constant::twice(tests::first_mask), first = constant::twice(tests::first),
             second_mask = constant::twice(tests::second_mask), second = constant::twice(tests::second),
             fragmented = constant::twice(tests::fragmented),
             source = constant::twice(bytes_at({{tests::source, 0xff}})),
             addresses = constant::twice(bytes_at({{tests::source, 0xff}, {tests::destination, 0xff}}));
    constant shortest = constant::words(sizeof(ipv4_hdr_st) + 4),
             no_options = constant::words(ipv4_hdr_st::no_options), first_byte = constant::words(0xff),
             low_words = constant::words(0xffff), sum_inverse = constant::words(sum_inverse_of_ffff),
             sum_not_multiple = constant::words(~0U / 0xffff + 1);
};
inline constexpr four_ipv4_constants four_ipv4_constants_block{};

// Four IPv4 headers at once, each found clean or not as `is_clean_ipv4` finds it: its tests, made on the
// four together in two registers of two headers each, so that the loads of four packets overlap and each
// test is one step for all. decode_test holds the two to one answer for every header that it tests.
class four_ipv4_headers {
public:
    // The first 20 bytes at each, which must be readable whatever the frames hold.
    FWD_INLINE four_ipv4_headers(const u8* h0, const u8* h1, const u8* h2, const u8* h3)
        : front_{pair(h0, h2, 0), pair(h1, h3, 0)}, back_{pair(h0, h2, from), pair(h1, h3, from)} {}

    // Whether all four are clean; `lengths` holds what each frame holds from its header on, a lane each. So
    // that the caller's tests of the four take the same branch, `failed_before` holds their findings, not 0
    // where one failed.
    FWD_INLINE bool clean(__m128i lengths, __m128i failed_before = _mm_setzero_si128()) const {
        const constants& k = hidden(four_ipv4_constants_block);
        const __m256i failed = _mm256_or_si256(
            failed_bytes(k, back_[0], back_[1]),
            _mm256_or_si256(failed_sums(k),
                            _mm256_zextsi128_si256(_mm_or_si128(failed_fronts(k, lengths), failed_before))));
        return _mm256_testz_si256(failed, failed);
    }

private:
    using tests = ipv4_byte_tests;
    using constant = register_constant;
    using constants = four_ipv4_constants;
    static constexpr size_t from = tests::from;  // where the byte tests' 16 bytes start, and so `back_`

    FWD_INLINE static __m256i pair(const u8* first, const u8* second, size_t at) {
        return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(second + at),
                                   reinterpret_cast<const __m128i*>(first + at));
    }

    // The tests of single bytes, and of the addresses beside them: no source 0.0.0.0 or 255.255.255.255, no
    // destination 0.0.0.0; of both registers, each compare's findings joined before they are masked. Not 0
    // where a test fails.
    FWD_INLINE static __m256i failed_bytes(const constants& k, __m256i one, __m256i other) {
        const auto matched = [&](__m256i header) {
            return _mm256_or_si256(
                _mm256_cmpeq_epi8(_mm256_and_si256(header, k.first_mask.wide_here()), k.first.wide_here()),
                _mm256_cmpeq_epi8(_mm256_and_si256(header, k.second_mask.wide_here()), k.second.wide_here()));
        };
        const __m256i zero = _mm256_setzero_si256(), everyone = _mm256_set1_epi8(-1);
        const __m256i zeros = _mm256_or_si256(_mm256_cmpeq_epi32(one, zero), _mm256_cmpeq_epi32(other, zero));
        const __m256i ones =
            _mm256_or_si256(_mm256_cmpeq_epi32(one, everyone), _mm256_cmpeq_epi32(other, everyone));
        return _mm256_or_si256(
            _mm256_or_si256(matched(one), matched(other)),
            _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(zeros, k.addresses.wide_here()),
                                            _mm256_and_si256(ones, k.source.wide_here())),
                            _mm256_and_si256(_mm256_or_si256(one, other), k.fragmented.wide_here())));
    }

    // The first word of each header, a lane each: no options, and a total length from 24 bytes to what the
    // frame holds.
    FWD_INLINE __m128i failed_fronts(const constants& k, __m128i lengths) const {
        alignas(16) static constexpr i8 total_of[16] = {3,  2,  -1, -1, 7,  6,  -1, -1,
                                                        11, 10, -1, -1, 15, 14, -1, -1};
        // Headers 0 and 1 side by side in the low lane, 2 and 3 in the high one; then the two low halves.
        const __m256i firsts = _mm256_permute4x64_epi64(
            _mm256_blend_epi32(front_[0], _mm256_slli_si256(front_[1], 4), 0x22), 0b1000);
        const __m128i words = _mm256_castsi256_si128(firsts);
        const __m128i total =
            _mm_shuffle_epi8(words, _mm_load_si128(reinterpret_cast<const __m128i*>(total_of)));
        const __m128i options =
            _mm_and_si128(_mm_xor_si128(words, k.no_options.half_here()), k.first_byte.half_here());
        return _mm_or_si128(options, _mm_or_si128(_mm_cmpgt_epi32(k.shortest.half_here(), total),
                                                  _mm_cmpgt_epi32(total, lengths)));
    }

    // The checksum of each, as `sums_to_ffff`: the 16-bit words of the header added in lanes of 32 bits, and
    // the sum tested for a multiple of 0xffff by its product with the inverse. That takes a sum of 0 too,
    // which only a header of zeros has, whose first byte fails. Not 0 where it is not.
    FWD_INLINE __m256i failed_sums(const constants& k) const {
        const __m256i low = k.low_words.wide_here();
        const __m256i sums =
            _mm256_hadd_epi32(word_sums(low, front_[0], back_[0]), word_sums(low, front_[1], back_[1]));
        const __m256i tested = _mm256_mullo_epi32(_mm256_hadd_epi32(sums, sums), k.sum_inverse.wide_here());
        return _mm256_cmpeq_epi32(_mm256_max_epu32(tested, k.sum_not_multiple.wide_here()), tested);
    }
    // Of two headers, a lane each: four sums that add up to the header's, from its first 16 bytes and its
    // last four.
    FWD_INLINE static __m256i word_sums(__m256i low, __m256i front, __m256i back) {
        const __m256i last = _mm256_srli_si256(back, 12);
        return _mm256_add_epi32(_mm256_add_epi32(_mm256_and_si256(front, low), _mm256_srli_epi32(front, 16)),
                                _mm256_add_epi32(_mm256_and_si256(last, low), _mm256_srli_epi32(last, 16)));
    }

    __m256i front_[2];  // bytes 0 to 15 of headers 0 and 2, then of 1 and 3
    __m256i back_[2];   // bytes `from` to 19 likewise
};

// A clean header, as most are, is only tested for being one.
FWD_INLINE decode_key decode_ipv4(bytes_view packet, u32 length) {
    const auto* const ip = header_in<ipv4_hdr_st>(packet);
    if (!ip) [[unlikely]]
        return 0;
    if (is_clean_ipv4(*ip, length)) [[likely]]
        return clean_ipv4_key;
    return decode_ipv4_in_full(*ip, packet, length);
}

// What a lone label above the reserved ones, with a TTL to spare, is found to be: what most labelled frames
// carry, and what the label's racetrack asks of a stack.
inline constexpr decode_key clean_label_key =
    key_bits(baf_f::mpls::mpls_outer_label_gt_15) | key_bits(baf_f::mpls::mpls_ttl_gt_1) |
    key_bits(baf_f::mpls::mpls_num_labels, 1) | key_bits(baf_f::mpls::mpls_lt_5_labels) |
    key_bits(baf_f::mpls::mpls_inner_label_not_gal);

// Whether the stack that starts with `top` is that label alone: its key would be `clean_label_key`.
FWD_INLINE bool is_clean_label(const mpls_hdr_st& top) {
    return top.eos() && top.label() > MPLS_MAX_RESERVED_LABEL && top.ttl() > 1;
}

FWD_INLINE bool is_unspecified_or_loopback(const ipv6_addr_t& address) {
    return load_be<u64>(&address[0]) == 0 && load_be<u64>(&address[8]) <= 1;
}

// All nodes, all routers, or a solicited node: where a host without an address may send.
FWD_INLINE bool is_discovery_group(const ipv6_addr_t& address) {
    const u64 low = load_be<u64>(&address[8]);
    return load_be<u64>(&address[0]) == 0xff02'0000'0000'0000 && (low == 1 || low == 2 || low >> 24 == 0x1ff);
}

FWD_INLINE bool ipv6_addresses_sane(const ipv6_hdr_st& ip) {
    if (is_multicast(ip.src) || is_unspecified_or_loopback(ip.src)) return is_discovery_group(ip.dst);
    return !is_unspecified_or_loopback(ip.dst);
}

// The findings of an IPv6 header that make it clean, or not.
FWD_INLINE auto with_ipv6_findings(const ipv6_hdr_st& ip, u32 length, auto with) {
    using v6 = baf_f::v6;
    return with(FWD_FINDING(key_bits(v6::frame_gte_40), true),
                FWD_FINDING(key_bits(v6::dip_is_multicast), is_multicast(ip.dst)),
                FWD_FINDING(key_bits(v6::sip_is_link_local), is_link_local(ip.src)),
                FWD_FINDING(key_bits(v6::dip_is_link_local), is_link_local(ip.dst)),
                FWD_FINDING(key_bits(v6::nxthdr_is_gre), ip.protocol == IP_PROTO_GRE),
                FWD_FINDING(key_bits(v6::payloadlen_gte_4), ip.payload_length.value() >= 4),
                FWD_FINDING(key_bits(v6::frame_gte_hdrtotlen), length >= ip.packet_length()),
                FWD_FINDING(key_bits(v6::addr_sane), ipv6_addresses_sane(ip)),
                FWD_FINDING(key_bits(v6::hop_limit_gt_1), ip.ttl > 1),
                FWD_FINDING(key_version_right, ip.version() == 6));
}

// Those that only say what it carries.
FWD_INLINE auto with_ipv6_protocol_findings(const ipv6_hdr_st& ip, auto with) {
    using v6 = baf_f::v6;
    return with(FWD_FINDING(key_bits(v6::nxthdr_is_icmp_v6), ip.protocol == IP_PROTO_ICMPV6),
                FWD_FINDING(key_bits(v6::nxthdr_is_sctp), ip.protocol == IP_PROTO_SCTP),
                FWD_FINDING(key_bits(v6::nxthdr_is_udp), ip.protocol == IP_PROTO_UDP),
                FWD_FINDING(key_bits(v6::nxthdr_is_tcp), ip.protocol == IP_PROTO_TCP),
                FWD_FINDING(key_ipv4_in_ipv6, ip.protocol == IP_PROTO_IPV4));
}

// Whether a header that is all there is clean: its key would be `clean_ipv6_key` and what it carries.
FWD_INLINE bool is_clean_ipv6(const ipv6_hdr_st& ip, u32 length) {
    return with_ipv6_findings(ip, length, has_key<clean_ipv6_key>);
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
