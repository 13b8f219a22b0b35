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

// The lines of a block that accept all four cut bytes, and a bit for each word that has one: one branch for
// the block, not one for each word. A block's line of bits is two vectors.
FWD_INLINE unsigned block_candidates(const multicut_st& block, const std::array<u8, tcam_cuts>& bytes,
                                     u64 (&candidates)[cut_line_st::words]) {
    static_assert(tcam_cuts == 4 && sizeof(cut_line_st::bitvec) == 2 * sizeof(__m256i));
    unsigned empty = 0;
#pragma GCC unroll 2
    for (unsigned half = 0; half < 2; half++) {
        const auto part = [&](unsigned cut) {
            return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block.blocks[cut][bytes[cut]].bitvec) +
                                      half);
        };
        const __m256i all = part(0) & part(1) & part(2) & part(3);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(candidates) + half, all);
        const __m256i zero = _mm256_cmpeq_epi64(all, _mm256_setzero_si256());
        empty |= unsigned(_mm256_movemask_pd(_mm256_castsi256_pd(zero))) << 4 * half;
    }
    return ~empty & 0xff;
}

// Compares in full only the lines that accept all four cut bytes, the lowest first. Inline in each format's
// search, and a line's bit is cleared by the count of leading zeros that found it.
template <unsigned Width>
FWD_INLINE u32 search_cuts(const classification_entry_t& entry, const u8* key) {
    std::array<u8, tcam_cuts> bytes;
    for (unsigned cut = 0; cut < tcam_cuts; cut++) bytes[cut] = key[entry.cut_data.byte_offset[cut]];
    const u8* table = entry.table<u8>();
    size_t first_line = 0;

    for (const multicut_st& block : cut_blocks_of(entry)) {
        u64 candidates[cut_line_st::words];
        for (unsigned words = block_candidates(block, bytes, candidates); words != 0; words &= words - 1) {
            const unsigned word = std::countr_zero(words);
            for (u64 bits = candidates[word]; bits != 0;) {
                const unsigned lead = std::countl_zero(bits);
                bits ^= (u64{1} << 63) >> lead;
                const linear_slot slot(table, Width, first_line + 64 * word + lead);
                if (matches<Width>(key, slot)) return slot.result();
            }
        }
        first_line += cut_line_st::lines;
    }
    return 0;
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
