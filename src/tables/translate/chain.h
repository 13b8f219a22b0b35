// The conversions that the entries of the forwarding chain share.
#pragma once

#include "tables/adjacency/logical.h"
#include "tables/ldi/physical.h"
#include "tables/srv6/physical.h"
#include "tables/translate/frame.h"

namespace fwd {

// The label's value is kept even when it is not present.
inline mpls_label_st label_word(mpls_label_type in) {
    return mpls_label_st::of(in[mpls_label_type::output_label_id], in[mpls_label_type::valid_label] & 1);
}

inline mpls_label_st label_word_if_valid(mpls_label_type in) {
    return in[mpls_label_type::valid_label] ? label_word(in) : mpls_label_st{};
}

// Of a group that is too large, only the first path is used.
constexpr u8 ecmp_size_of(u8 paths) { return paths <= max_ecmp_paths ? paths : 1; }

// The base of a range of output queues, with the size of the range coded into bits 10 and 11.
constexpr u32 encode_vqi(u32 base, u32 range) { return base | (range == 4 ? 0x800 : range == 8 ? 0xc00 : 0); }

inline u16 vqi_voq_of(vqi_or_lagid_st in) {
    return encode_vqi(in[vqi_or_lagid_st::vqi_base], in[vqi_or_lagid_st::vqi_range]);
}

// What a collapsed entry keeps of its receive adjacency: the bundle or the output queue.
inline u16 rx_adj_field_of(vqi_or_lagid_st in, bool lag) {
    return lag ? in[vqi_or_lagid_st::lag_id] : vqi_voq_of(in);
}

inline u32 resolve_nhindex(u32 nhindex, handle_resolver resolve) {
    return resolve(NHINDEX_STR, hvx_lptr_t::of(nhindex));
}

// A de-aggregating cross-connect is a table lookup to the data plane.
constexpr srv6_function_type srv6_function_of(u32 function) {
    if (function == SRV6_FUNC_END_DX6_DEAGG) return SRV6_FUNC_END_DT6;
    if (function == SRV6_FUNC_END_DX4_DEAGG) return SRV6_FUNC_END_DT4;
    return function < SRV6_FUNC_NOT_SUPPORTED ? srv6_function_type(function) : SRV6_FUNC_NONE;
}

// The key of a direct table that is a handle which the resolver must see.
template <str_numbers_en Number>
trans_layer_rc hvx_xlate_resolved_key(const hvx_lptr_t& in, u32& out, handle_resolver resolve) {
    return hvx_int_key_xlate(resolve(Number, in), out);
}

}  // namespace fwd
