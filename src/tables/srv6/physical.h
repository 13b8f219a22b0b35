// The segment lists of SRv6 paths and what they share.
//
// A segment identifier is kept as six bytes: the five before them are a locator of the global entry, and
// the five behind them are zero.
#pragma once

#include <bit>

#include "tables/table.h"

namespace fwd {

enum srv6_function_type : u8 {
    SRV6_FUNC_NONE,
    SRV6_FUNC_END,
    SRV6_FUNC_END_PSP,
    SRV6_FUNC_END_USP,
    SRV6_FUNC_END_PSP_USP,
    SRV6_FUNC_END_X,
    SRV6_FUNC_END_X_PSP,
    SRV6_FUNC_END_X_USP,
    SRV6_FUNC_END_X_PSP_USP,
    SRV6_FUNC_END_T,
    SRV6_FUNC_END_T_PSP,
    SRV6_FUNC_END_T_USP,
    SRV6_FUNC_END_T_PSP_USP,
    SRV6_FUNC_END_B6,
    SRV6_FUNC_END_B6_ENCAPS,
    SRV6_FUNC_END_BM,
    SRV6_FUNC_END_DX6,
    SRV6_FUNC_END_DX4,
    SRV6_FUNC_END_DT6,
    SRV6_FUNC_END_DT4,
    SRV6_FUNC_END_DT46,
    SRV6_FUNC_END_DX2,
    SRV6_FUNC_END_DX2V,
    SRV6_FUNC_END_DT2U,
    SRV6_FUNC_END_DT2M,
    SRV6_FUNC_END_OTP,
    SRV6_FUNC_END_S,
    SRV6_FUNC_END_AS,
    SRV6_FUNC_END_AD,
    SRV6_FUNC_TRANSIT,
    SRV6_FUNC_T_INSERT,
    SRV6_FUNC_T_INSERT_RED,
    SRV6_FUNC_T_ENCAPS,
    SRV6_FUNC_T_ENCAPS_RED,
    SRV6_FUNC_T_ENCAPS_L2,
    SRV6_FUNC_T_ENCAPS_L2_RED,
    SRV6_FUNC_END_DX6_DEAGG,
    SRV6_FUNC_END_DX4_DEAGG,
    SRV6_FUNC_NOT_SUPPORTED,
    SRV6_FUNC_MAX = 255,
};

using srv6_srgb_st = std::array<u8, 5>;

struct srv6_sid_entry_st : record<srv6_sid_entry_st, 6> {
    FIELD(word, 0, 0, 32);
    FIELD(half_word, 4, 0, 16);

    // The identifier in the low 48 bits of a word.
    u64 bits() const { return (*this)[word] | u64{(*this)[half_word]} << 32; }
};

struct srv6_sid_array_fields_st : record<srv6_sid_array_fields_st, 32> {
    FIELD(srv6i_flag, 0, 4, 1);
    FIELD(srv6a_flag, 0, 5, 1);
    FIELD(coherency, 0, 7, 1);
    FIELD(policy_stats_ptr, 1, 0, 24);
    static constexpr unsigned max_sids = 4;
    ARRAY_OF(srv6_sid_entry_st, sid, 4, max_sids);
    FIELD(encap_id, 28, 0, 24);

    // Identifier `n` where it lies, for an `n` already checked against `max_sids`.
    const srv6_sid_entry_st& sid_in_place(unsigned n) const {
        return srv6_sid_entry_st::at(bytes + sid.byte + n * sizeof(srv6_sid_entry_st));
    }
    FIELD(srv6i_func, 31, 0, 8);

    // One identifier for each path of a recursive route.
    struct srv6a {
        FIELD(sid0_valid, 0, 0, 1);
        FIELD(sid1_valid, 0, 1, 1);
        FIELD(sid2_valid, 0, 2, 1);
        FIELD(sid3_valid, 0, 3, 1);
        ARRAY(sid_valid, 0, 0, 1, 4);
    };
    // The segment list of one path.
    struct srv6i {
        FIELD(num_sid_valid, 0, 0, 4);
        FIELD(chained, 0, 6, 1);
    };
};

struct hvx_srv6_glb_encap_key : record<hvx_srv6_glb_encap_key, 1> {
    FIELD(index, 0, 0, 8);
};

struct srv6_glb_encap_fields_st : record<srv6_glb_encap_fields_st, 32> {
    FIELD(num_src_addr, 0, 0, 1);
    FIELD(default_srgb_idx, 0, 1, 1);
    FIELD(num_srgb, 0, 2, 2);
    FIELD(valid, 0, 4, 1);
    FIELD(coherency_always_1, 0, 5, 1);
    BYTES(src_addr, 4, 16);
    ARRAY_OF(srv6_srgb_st, srgb, 20, 2);

    bool is_programmed() const { return (*this)[valid] && (*this)[num_src_addr] && (*this)[num_srgb]; }

    // The block that stored identifiers are expanded under, as the first word of every address: its five
    // bytes, and room for the identifier's first three.
    u64 block_word() const {
        static_assert(std::endian::native == std::endian::little);
        const u8* const block = bytes + srgb.byte + (*this)[default_srgb_idx] * sizeof(srv6_srgb_st);
        return load_le<u32>(block) | u64{block[4]} << 32;
    }

    // Writes the address that an identifier's bits stand for in place: the block's five bytes, the
    // identifier's six, then zeros, as two words.
    static void expand(u8* address, u64 block, u64 id) {
        store_le<u64>(address, block | id << 40);
        store_le<u64>(address + 8, id >> 24);
    }
};

template <>
struct table<SRV6_SIDA_STR> {
    using entry = srv6_sid_array_fields_st;
};
template <>
struct table<SRV6_GLB_ENCAP_STR> {
    using entry = srv6_glb_encap_fields_st;
};

}  // namespace fwd
