// A family's row for one control-plane table and one physical table that it feeds. Its sizes are those of
// the records that the two tables bind, so that each is written once, in the record.
#pragma once

#include "tables/table.h"
#include "tables/table_row.h"

namespace fwd {

// Where a mapping row's sizes come from, besides the records that it binds.
enum class mapping_sizes : u8 {
    own,             // all of them from the records, and the width of a TCAM's line
    index_of_table,  // the physical key is the index, of the key bytes of the table's row
    word_index,      // the physical key is a 32-bit index, the table's row has fewer key bytes
    of_table,        // the table binds no records: all four from the table's row
};

struct mapping_row {
    hvy_tid_id_e tid;
    str_numbers_en number;
    u32 logical_key, physical_key;
    int key_id;  // translations of one format share an id; -1 for a TCAM's key
    u32 logical_result, physical_result;
    int result_id;
    int hash_id = -1;
    mapping_sizes sizes = mapping_sizes::own;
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

namespace detail {

template <hvy_tid_id_e Tid, str_numbers_en Number, class Result>
constexpr mapping_row fed(u32 physical_key, int key_id, int result_id, mapping_sizes sizes) {
    return {Tid,
            Number,
            size_of<logical_key_of<Tid>>(),
            physical_key,
            key_id,
            size_of<Result>(),
            size_of<entry_of<Number>>(),
            result_id,
            -1,
            sizes};
}

}  // namespace detail

// A direct table, whose physical key is its index, as wide as the table's row says. `Result` is the form of
// the logical result that this physical table is fed from.
template <hvy_tid_id_e Tid, str_numbers_en Number, class Result = logical_result_of<Tid>>
constexpr mapping_row bound(int key_id, int result_id) {
    return detail::fed<Tid, Number, Result>(0, key_id, result_id, mapping_sizes::index_of_table);
}

// A direct table whose translated index is the whole 32-bit word that the control plane sends, wider than
// the index bytes of the table.
template <hvy_tid_id_e Tid, str_numbers_en Number>
constexpr mapping_row bound_by_word(int key_id, int result_id) {
    return detail::fed<Tid, Number, logical_result_of<Tid>>(sizeof(u32), key_id, result_id,
                                                            mapping_sizes::word_index);
}

// A format of a TCAM, whose physical key is a line of `width` bytes.
template <hvy_tid_id_e Tid, str_numbers_en Number>
constexpr mapping_row lined(u32 width, int key_id, int result_id) {
    return detail::fed<Tid, Number, logical_result_of<Tid>>(width, key_id, result_id, mapping_sizes::own);
}

// A hash table: its physical key is a record too.
template <hvy_tid_id_e Tid, str_numbers_en Number>
constexpr mapping_row hashed(int key_id, int result_id, int hash_id) {
    mapping_row row = detail::fed<Tid, Number, logical_result_of<Tid>>(size_of<key_of<Number>>(), key_id,
                                                                       result_id, mapping_sizes::own);
    row.hash_id = hash_id;
    return row;
}

// A format of a TCAM table that has no records of its own, and takes those of `Like`.
template <hvy_tid_id_e Tid, hvy_tid_id_e Like, str_numbers_en Number>
constexpr mapping_row lined_like(u32 width, int key_id, int result_id) {
    mapping_row row = lined<Like, Number>(width, key_id, result_id);
    row.tid = Tid;
    return row;
}

// A table that binds no records, of any kind: its four sizes are those of its row in the catalogue. A hash
// table's row gives its hash's id too.
template <hvy_tid_id_e Tid, str_numbers_en Number>
constexpr mapping_row unbound(int key_id, int result_id, int hash_id = -1) {
    return {Tid, Number, 0, 0, key_id, 0, 0, result_id, hash_id, mapping_sizes::of_table};
}

// A physical table fed by `Tid`. Its logical sizes are those of that table's records, its entry that of
// its own record; the key of a direct table or a TCAM is `key_size` bytes, an index or a line.
template <str_numbers_en Number, hvy_tid_id_e Tid>
constexpr table_row physical_row(std::string_view name, str_type_en kind, hvx_region_id_en region,
                                 ssp_tbl_alloc_type_en alloc, table_init_e init, u32 key_size,
                                 u32 max_entries, memaddr_t vbase, bool coherent_update) {
    const u32 entry = size_of<entry_of<Number>>();
    return {Number,
            name,
            kind,
            region,
            alloc,
            init,
            size_of<logical_key_of<Tid>>(),
            key_size,
            size_of<logical_result_of<Tid>>(),
            entry,
            entry,
            max_entries,
            vbase,
            coherent_update};
}

// clang-format off
// table, fed by, kind, region, allocation type, initial contents, key bytes, entries, base, coherent update
#define DIRECT_TABLE(number, tid, kind, region, alloc, init, ...) \
    physical_row<number, tid>(#number, kind, HVX_RGN_##region, SSP_TBL_ALLOC_TYPE##alloc, TABLE_INIT_##init, \
                              __VA_ARGS__)
// A hash table's key is a record too.
#define HASHED_TABLE(number, tid, region, alloc, init, ...) \
    DIRECT_TABLE(number, tid, HASH, region, alloc, init, size_of<key_of<number>>(), __VA_ARGS__)
// A table whose records say nothing of its sizes: the columns of DIRECT_TABLE, then the sizes of the logical key,
// the key, the logical result, the result and the host's entry, in place of the key bytes.
#define TABLE_ROW(number, kind, region, alloc, init, ...) \
    table_row{number, #number, kind, HVX_RGN_##region, SSP_TBL_ALLOC_TYPE##alloc, TABLE_INIT_##init, __VA_ARGS__}
// clang-format on

// A hash table whose slot holds more than its record.
constexpr table_row with_slot(table_row row, u32 bytes) {
    row.result_size = row.host_entry_size = bytes;
    return row;
}

// The host keeps less of each entry than table memory holds.
constexpr table_row with_host_entry(table_row row, u32 bytes) {
    row.host_entry_size = bytes;
    return row;
}

// A hash table's id, hash function, offset of the result and array of free indexes, and, for one whose
// entries the data plane inserts too, the indexes that the host keeps and the delay before an index is used
// again.
constexpr table_row with_hash(table_row row, u8 id, hash_func_type_en function, u32 result_offset,
                              memaddr_t free_indexes, bool dplane_managed = false, u32 host_rsvd_index = 0,
                              u32 q_delay = 0) {
    row.hash = {row.struct_number, id,      function, result_offset, free_indexes, dplane_managed,
                host_rsvd_index,   q_delay, 0};
    row.hashed = true;
    return row;
}

// A table that has its row and is not in use.
constexpr table_row not_in_use(table_row row) {
    row.in_use = false;
    return row;
}

// The hash reads only the first `bytes` of the key record.
constexpr table_row with_hashed_key(table_row row, u32 bytes) {
    row.key_size = bytes;
    return row;
}

}  // namespace fwd
