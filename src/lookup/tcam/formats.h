// What a compiled linear table looks like, and how a physical key becomes the key of its format.
//
// A table is a row of slots in priority order, each a mask and then a value of the format's width. Keys are
// zero in their last word, so a mask has room there for its line's result. The last slot is all zero: it
// matches every key with result 0, and a search needs no count.
//
// Just below a large table lie its cut blocks. For four chosen key bytes, they tell by the byte's value which
// lines can still match.
#pragma once

#include <algorithm>

#include <immintrin.h>

#include "lookup/tcam/classify.h"
#include "tables/tcam/compressed_keys.h"

namespace fwd {

inline constexpr unsigned max_tcam_key_bytes = 80;

struct key_move {
    u8 to, from, length;
};

struct linear_format_row {
    std::string_view name;
    unsigned width;
    unsigned cut_threshold;  // from this many lines on, a table gets cut blocks
    key_move moves[5];       // from the physical key
};

inline constexpr auto linear_formats = [] {
    using v4 = compressed_ipv4_acl_key_st;
    using v6 = acl_ipv6_lookup_key_st;
    using v6_48 = compressed_ipv6_48B_acl_key_st;
    using v6_32 = compressed_ipv6_32B_acl_key_st;
    const auto move = [](auto to, auto from, u8 length) { return key_move{to.byte, from.byte, length}; };
    return std::array<linear_format_row, MAX_LINEAR_FORMAT>{{
        {"<uninitialized>"},
        {"LINEAR_16B", 16, 27, {{0, 0, 12}}},
        {"LINEAR_32B", 32, 12, {{0, 0, 28}}},
        {"LINEAR_48B", 48, 10, {{0, 0, 44}}},
        {"LINEAR_64B", 64, 8, {{0, 0, 60}}},
        {"LINEAR_80B", 80, 6, {{0, 0, 76}}},
        {"LINEAR_16B_V4_ACL", 16, 27, {{0, 0, v4::result_index.byte}}},
        {"LINEAR_48B_V6_ACL",
         48,
         10,
         {
             move(v6_48::pkt_len, v6::pkt_len, 2), move(v6_48::eh_flags, v6::eh_flags::value, 1),
             move(v6_48::src_addr, v6::src_addr, 40),  // on to the traffic class
         }},
        {"LINEAR_32B_V6_ACL",
         32,
         12,
         {
             move(v6_32::src_addr, v6::src_addr, 8),
             move(v6_32::dest_addr, v6::dest_addr, 8),
             move(v6_32::l4_ports, v6::l4_ports, 8),  // on to the traffic class
             move(v6_32::eh_flags, v6::eh_flags::value, 1),
             move(v6_32::pkt_len, v6::pkt_len, 2),
         }},
    }};
}();

constexpr std::string_view get_tcam_format_name_linear(unsigned format) {
    return format < MAX_LINEAR_FORMAT ? linear_formats[format].name : "<invalid>";
}

inline constexpr u8 tcam_ip_proto_icmp = 1, tcam_ip_proto_udp = 17;

// The protocol and the fragment flag are coded into the byte that a result leaves free, beside the addresses
// and the ports as the full key has them (its first 12 bytes). The key is written in one store, since the
// search reads it as one vector.
FWD_INLINE __m128i packed_ipv4_acl_key(u64 addresses, u32 ports, bool is_tcp, u8 protocol, bool fragment,
                                       bool is_mask) {
    using enum compressed_protocol;
    using to_f = compressed_ipv4_acl_key_st;
    static_assert(linear_formats[LINEAR_16B_V4_ACL].moves[0].length == to_f::result_index.byte &&
                  to_f::result_index.byte == sizeof(u64) + sizeof(u32));
    const auto code = is_tcp                           ? tcp
                      : protocol == tcam_ip_proto_udp  ? udp
                      : protocol == tcam_ip_proto_icmp ? icmp
                                                       : other;
    const bool masked = is_tcp || protocol;
    const auto coded = record_word<to_f, sizeof(u64)>{}
                           .set(to_f::ip_protocol, is_mask ? -masked : int(code))
                           .set(to_f::non_first_fragment, fragment);
    const u64 high = ports | coded.bits;
    return _mm_set_epi64x(i64(high), i64(addresses));
}

// The same from the full key, read field by field where it lies.
FWD_INLINE void pack_ipv4_acl_key(const acl_ipv4_lookup_key_st& from, u8* packed, bool is_mask) {
    using from_f = acl_ipv4_lookup_key_st;
    store_le<__m128i>(packed, packed_ipv4_acl_key(load_le<u64>(from.bytes),
                                                  load_le<u32>(from.bytes + sizeof(u64)), from[from_f::tcp],
                                                  from[from_f::prot_tcp_flags / prot_tcp_flags_st::protocol],
                                                  from[from_f::frag], is_mask));
}

// Writes a packet's key, a line's value or a line's mask into `packed`, which has the format's width and is
// zero. With constant arguments only the moves remain.
FWD_INLINE void pack_key(linear_format_e format, bytes_view key, u8* packed, bool is_mask = false) {
    using v4_key = acl_ipv4_lookup_key_st;
    if (format == LINEAR_16B_V4_ACL && key.size() >= v4_key::size)
        return pack_ipv4_acl_key(v4_key::at(key.data()), packed, is_mask);
    if (format == LINEAR_16B_V4_ACL) return pack_ipv4_acl_key(v4_key::from_bytes(key), packed, is_mask);
#pragma GCC unroll 5
    for (const key_move move : linear_formats[format].moves)
        if (move.from < key.size())
            std::memcpy(packed + move.to, key.data() + move.from,
                        std::min<size_t>(move.length, key.size() - move.from));
}

struct linear_slot {
    bytes_view mask, value;

    // `index` is at most the number of lines that the group had when it was compiled.
    FWD_INLINE linear_slot(const u8* table, unsigned width, size_t index)
        : mask(table + index * 2 * width, width), value(mask.data() + width, width) {}
    linear_slot(const classification_entry_t& entry, size_t index)
        : linear_slot(entry.table<u8>(), linear_formats[entry.format()].width, index) {}

    FWD_INLINE u32 result() const {
        constexpr u32 result_bits = tcam_result_index_mask | common_acl_continue;
        return load_le<u32>(mask.last(sizeof(u32)).data()) & result_bits;
    }
};

// A bit for each of a block's lines, from the top of the first word down.
struct alignas(cache_line_bytes) cut_line_st {
    static constexpr unsigned words = 8, lines = 64 * words;
    u64 bitvec[words];
};

struct multicut_st {
    cut_line_st blocks[tcam_cuts][256];  // by cut, and by the value of its key byte
};

FWD_INLINE std::span<const multicut_st> cut_blocks_of(const classification_entry_t& entry) {
    return {entry.table<multicut_st>() - entry.cut_data.block_length, entry.cut_data.block_length};
}

// Below the blocks lies their summary: for each cut and value of its key byte, a byte for each block, with a
// bit for each of the block's words of lines that has a line that accepts that value. Eight blocks' bytes are
// one word, lowest block lowest, so that one AND of the four cuts' words tells which words of lines in eight
// blocks can hold a line that accepts all four cut bytes. That is all one AND for a table of up to 4,096
// lines, where a block's line of bits is eight words and four ANDs each.
struct cut_summary {
    static constexpr unsigned blocks_a_word = sizeof(u64);

    const u64* first;  // of the first cut's first value
    size_t words;      // for each cut and value

    static constexpr size_t words_for(size_t blocks) { return (blocks + blocks_a_word - 1) / blocks_a_word; }
    static constexpr size_t bytes_for(size_t blocks) {
        return tcam_cuts * 256 * words_for(blocks) * sizeof(u64);
    }

    FWD_INLINE const u64* of(unsigned cut, u8 value) const { return first + (cut * 256 + value) * words; }
};
static_assert(cut_summary::bytes_for(1) % cache_line_bytes == 0, "keeps the blocks aligned");

FWD_INLINE cut_summary cut_summary_of(const classification_entry_t& entry) {
    const size_t blocks = entry.cut_data.block_length;
    return {reinterpret_cast<const u64*>(cut_blocks_of(entry).data()) -
                cut_summary::bytes_for(blocks) / sizeof(u64),
            cut_summary::words_for(blocks)};
}

}  // namespace fwd
