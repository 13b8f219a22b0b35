// The linear search and the cut search, each made for every format from its row.
#include <array>
#include <utility>

#include <immintrin.h>

#include "lookup/tcam/formats.h"

namespace fwd {

std::array<classification_entry_t, first_descriptor(MAX_LOGICAL_TCAM_ID)> classification_table;

namespace {

template <unsigned Width>
FWD_INLINE bool matches(const u8* key, const linear_slot& slot) {
    __m128i difference{};
#pragma GCC unroll 5
    for (unsigned at = 0; at < Width; at += sizeof difference)
        difference |= (load_le<__m128i>(key + at) & load_le<__m128i>(&slot.mask[at])) ^
                      load_le<__m128i>(&slot.value[at]);
    return _mm_testz_si128(difference, difference);
}

template <unsigned Width>
FWD_INLINE u32 search_slots(const u8* table, const u8* key) {
    for (size_t line = 0;; line++)
        if (const linear_slot slot(table, Width, line); matches<Width>(key, slot)) return slot.result();
}

// Compares in full only the lines that accept all four cut bytes, the lowest first, in the words of lines
// that the summary leaves. For a table of `Words` words of summary for each value, where that is not 0. A
// line's bit is cleared by the count of leading zeros that found it.
template <unsigned Width, size_t Words>
FWD_INLINE u32 search_summarized(const classification_entry_t& entry, const u8* key, size_t words_each) {
    if constexpr (Words != 0) words_each = Words;
    const u8* table = entry.table<u8>();
    const u8* blocks = reinterpret_cast<const u8*>(cut_blocks_of(entry).data());
    const cut_summary summary{
        reinterpret_cast<const u64*>(blocks) - cut_summary::bytes_for(1) / sizeof(u64) * words_each,
        words_each};
    // Each cut's value, and its line of bits in the first block; a later block's lies a block further on.
    u8 value[tcam_cuts];
    const u8* line[tcam_cuts];
#pragma GCC unroll 4
    for (unsigned cut = 0; cut < tcam_cuts; cut++) {
        value[cut] = key[entry.cut_data.byte_offset[cut]];
        line[cut] = blocks + cut * sizeof(multicut_st::blocks[0]) + value[cut] * sizeof(cut_line_st);
    }

    for (size_t eight = 0; eight < words_each; eight++) {
        u64 words = ~u64{0};
#pragma GCC unroll 4
        for (unsigned cut = 0; cut < tcam_cuts; cut++) words &= summary.of(cut, value[cut])[eight];
        for (; words != 0; words &= words - 1) {
            const size_t word = eight * 64 + std::countr_zero(words);  // of the whole table's lines
            const size_t at =
                word / cut_line_st::words * sizeof(multicut_st) + word % cut_line_st::words * sizeof(u64);
            u64 bits = ~u64{0};
#pragma GCC unroll 4
            for (unsigned cut = 0; cut < tcam_cuts; cut++) bits &= load_le<u64>(line[cut] + at);
            while (bits != 0) {
                const unsigned lead = std::countl_zero(bits);
                bits ^= (u64{1} << 63) >> lead;
                const linear_slot slot(table, Width, word * 64 + lead);
                if (matches<Width>(key, slot)) return slot.result();
            }
        }
    }
    return 0;
}

// A table of more than 4,096 lines, out of line so that the others' search keeps to fewer registers.
template <unsigned Width>
[[gnu::noinline]] u32 search_large(const classification_entry_t& entry, const u8* key) {
    return search_summarized<Width, 0>(entry, key, cut_summary::words_for(entry.cut_data.block_length));
}

// Inline in each format's search. Most tables have one word of summary for each value.
template <unsigned Width>
FWD_INLINE u32 search_cuts(const classification_entry_t& entry, const u8* key) {
    return cut_summary::words_for(entry.cut_data.block_length) == 1
               ? search_summarized<Width, 1>(entry, key, 1)
               : search_large<Width>(entry, key);
}

template <unsigned Width>
FWD_INLINE u32 search_packed(const classification_entry_t& entry, const u8* key) {
    return entry.cut_data.block_length ? search_cuts<Width>(entry, key)
                                       : search_slots<Width>(entry.table<u8>(), key);
}

template <linear_format_e Format, size_t KeySize>
u32 search_format(const classification_entry_t& entry, const u8* physical_key) {
    if constexpr (constexpr unsigned width = linear_formats[Format].width; width == 0) {
        return 0;
    } else {
        alignas(16) u8 key[width] = {};
        pack_key(Format, {physical_key, KeySize}, key);
        return search_packed<width>(entry, key);
    }
}

}  // namespace

template <size_t KeySize>
u32 search_linear_bytes(const classification_entry_t& entry, const u8* key) {
    static constexpr auto searches = []<size_t... Format>(std::index_sequence<Format...>) {
        return std::array{search_format<linear_format_e(Format), KeySize>...};
    }(std::make_index_sequence<MAX_LINEAR_FORMAT>());
    return entry.is_simple() || entry.format() >= MAX_LINEAR_FORMAT ? 0
                                                                    : searches[entry.format()](entry, key);
}

u32 search_packed_ipv4_acl(const classification_entry_t& entry, const u8* packed) {
    return search_packed<linear_formats[LINEAR_16B_V4_ACL].width>(entry, packed);
}

template u32 search_linear_bytes<16>(const classification_entry_t&, const u8*);
template u32 search_linear_bytes<20>(const classification_entry_t&, const u8*);
template u32 search_linear_bytes<40>(const classification_entry_t&, const u8*);
template u32 search_linear_bytes<80>(const classification_entry_t&, const u8*);

}  // namespace fwd
