// What a family of translators is written against.
//
// A translator is a typed function. `in` arrives zero-extended and `out` zeroed; either may be a record,
// a plain struct or an integer, and the third parameter is there only where handles are:
//
//     trans_layer_rc hvx_xlate_lag_rslt(const lag_log_st& in, lag_st& out, handle_resolver resolve);
//
// A family's file ends with its rows, and dispatch.cpp lists the families:
//
//     constexpr dispatch_row rows[] = {dispatch<lag_tables, LAG_STR, hvx_handle_key_xlate,
//     hvx_xlate_lag_rslt>}; }  // namespace dispatch_rows lag_rows() { return rows; }
#pragma once

#include <algorithm>
#include <vector>

#include "tables/table_row.h"
#include "tables/translate/translate.h"

namespace fwd {

// The key of a direct table that is its index, of 32 bits or fewer.
inline trans_layer_rc hvx_int_key_xlate(const u32& in, u32& out) {
    out = in;
    return OK_pushHW;
}

// The key of a direct table that is a handle.
inline trans_layer_rc hvx_handle_key_xlate(const hvx_lptr_t& in, u32& out) {
    return hvx_int_key_xlate(in[hvx_lptr_t::index], out);
}

// A record that is the same on both sides.
template <class Record>
trans_layer_rc hvx_copy_xlate(const Record& in, Record& out) {
    out = in;
    return OK_pushHW;
}

// A record that is all zero, whatever was sent.
template <class Record>
trans_layer_rc hvx_zero_xlate(const u8&, Record&) {
    return OK_pushHW;
}

// The key of a direct table that is an index narrower than its physical form.
template <class In, class Out = In>
trans_layer_rc hvx_short_key_xlate(const In& in, Out& out) {
    out = in;
    return OK_pushHW;
}

// The key of a TCAM, which is translated by logical TCAM and not here.
inline trans_layer_rc generic_xlate_key(const u8&, u8&) { return Not_OK; }

using xlate_fn = trans_layer_rc (*)(bytes_view src, bytes_span dst, handle_resolver resolve);

struct dispatch_row {
    str_numbers_en number;
    xlate_fn key, result;
};
using dispatch_rows = std::span<const dispatch_row>;

// The rows of a family whose translators are in more than one file.
inline std::vector<dispatch_row> joined_rows(std::initializer_list<dispatch_rows> parts) {
    std::vector<dispatch_row> all;
    for (const dispatch_rows part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

namespace detail {

template <class In, class Out, class... Resolver>
trans_layer_rc run_translator(trans_layer_rc (*translate)(const In&, Out&, Resolver...), bytes_view src,
                              bytes_span dst, [[maybe_unused]] handle_resolver resolve) {
    if (dst.size() < sizeof(Out)) return Not_OK;
    Out out{};
    const trans_layer_rc rc = translate(zero_extended<In>(src), out, static_cast<Resolver>(resolve)...);
    if (rc != Not_OK) store_le<Out>(dst.data(), out);
    return rc;
}

}  // namespace detail

// A typed translator as an xlate_fn.
template <auto Translate>
trans_layer_rc untyped(bytes_view src, bytes_span dst, handle_resolver resolve) {
    return detail::run_translator(Translate, src, dst, resolve);
}

namespace detail {

template <class In, class Out, class... Resolver>
constexpr size_t output_size(trans_layer_rc (*)(const In&, Out&, Resolver...)) {
    return sizeof(Out);
}

// A table's row among its family's, so that a translator's file needs the records of no other family.
template <size_t Count>
constexpr table_row row_in(const table_row (&rows)[Count], str_numbers_en number) {
    for (const table_row& row : rows)
        if (row.struct_number == number) return row;
    throw "the table is not one of these rows";  // which does not compile
}

template <const auto& Rows, str_numbers_en Number, auto Key, auto Result>
constexpr dispatch_row checked_row() {
    constexpr table_row row = row_in(Rows, Number);
    static_assert(output_size(Result) <= row.result_size, "the record does not fit its slot");
    static_assert(row.struct_type != HASH || output_size(Key) < row.result_size + row.hash.phys_result_offset,
                  "the key does not fit");
    return {Number, untyped<Key>, untyped<Result>};
}

}  // namespace detail

// The row of the table `Number`, one of the family's `Rows`.
template <const auto& Rows, str_numbers_en Number, auto Key, auto Result>
inline constexpr dispatch_row dispatch = detail::checked_row<Rows, Number, Key, Result>();

}  // namespace fwd
