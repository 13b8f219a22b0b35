// A family's row for one control-plane table and one physical table that it feeds. Its sizes are those of
// the records that the two tables bind, so that each is written once, in the record.
#pragma once

#include "tables/table.h"

namespace fwd {

struct mapping_row {
    hvy_tid_id_e tid;
    str_numbers_en number;
    u32 logical_key, physical_key;
    int key_id;  // translations of one format share an id; -1 for a TCAM's key
    u32 logical_result, physical_result;
    int result_id;
    int hash_id = -1;
};

// A record's size, or that of the integer that stands as a key.
template <class T>
constexpr u32 size_of() {
    if constexpr (requires { T::size; })
        return T::size;
    else
        return sizeof(T);
}

template <hvy_tid_id_e Tid>
using logical_key_of = typename logical_table<Tid>::key;
template <hvy_tid_id_e Tid>
using logical_result_of = typename logical_table<Tid>::result;

// A direct table, whose physical key is an index of `physical_key` bytes, or a TCAM, whose key is a line of
// that many. `Result` is the form of the logical result that this physical table is fed from.
template <hvy_tid_id_e Tid, str_numbers_en Number, class Result = logical_result_of<Tid>>
constexpr mapping_row bound(u32 physical_key, int key_id, int result_id) {
    return {Tid,
            Number,
            size_of<logical_key_of<Tid>>(),
            physical_key,
            key_id,
            size_of<Result>(),
            size_of<entry_of<Number>>(),
            result_id};
}

// A hash table: its physical key is a record too.
template <hvy_tid_id_e Tid, str_numbers_en Number>
constexpr mapping_row hashed(int key_id, int result_id, int hash_id) {
    return {Tid,
            Number,
            size_of<logical_key_of<Tid>>(),
            size_of<key_of<Number>>(),
            key_id,
            size_of<logical_result_of<Tid>>(),
            size_of<entry_of<Number>>(),
            result_id,
            hash_id};
}

// A format of a TCAM table that has no records of its own, and takes those of `Like`.
template <hvy_tid_id_e Tid, hvy_tid_id_e Like, str_numbers_en Number>
constexpr mapping_row bound_like(u32 physical_key, int key_id, int result_id) {
    mapping_row row = bound<Like, Number>(physical_key, key_id, result_id);
    row.tid = Tid;
    return row;
}

}  // namespace fwd
