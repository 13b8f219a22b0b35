// The catalogue of physical tables: where each lies, and how many entries of what size it has.
//
// All of it is constant, so the packet path folds `catalogue[TX_ADJ_STR].vbase` into its instructions.
// Only counts depend on lite mode, and the functions that give one take the mode.
#pragma once

#include "tables/catalogue_rows.h"

namespace fwd {

// By table number. A number without a table has a row of the kind HVX_OTHER whose sizes are 0.
inline constexpr auto catalogue = [] {
    // Filled, not value-initialised: g++ 12 at -O1 and above then gave the rows without a table zeros in
    // place of their defaults, though the compiler's own evaluation had them right.
    std::array<table_row, HVX_MAX_STRUCTURES> all;
    all.fill(table_row{});
    for (const auto family : detail::table_rows)
        for (table_row row : family) {
            const region_row region = region_of(row.region_id);
            const str_type_en kind = row.struct_type;
            row.valid = row.in_use;
            row.table_type =
                region.is_static || region.id == HVX_RGN_UNDEF ? SSP_TBL_RESERVED : SSP_TBL_DYNAMIC;
            row.map = region.map;
            row.entry_size =
                kind == TABLE || kind == HASH || kind == TCAM || kind == STAT ? row.result_size : 0;
            all[row.struct_number] = row;
        }
    for (table_row& row : all) {
        hash_row& hash = row.hash;
        if (!row.hashed) continue;
        hash.index_q_addr = all[INDEX_Q_STR].vbase + all[INDEX_Q_STR].entry_size * hash.id;
        row.entry_size += hash.phys_result_offset;
    }
    return all;
}();

inline constexpr table_row no_table{};

// For a number that comes from outside.
constexpr const table_row& table_of(u32 number) {
    return number < HVX_MAX_STRUCTURES ? catalogue[number] : no_table;
}

constexpr u32 sizeof_table_entry(u32 number) { return table_of(number).entry_size; }
constexpr memaddr_t table_base_addr(u32 number) { return table_of(number).vbase; }

constexpr u32 num_entry_table(u32 number, bool lite) {
    return lite && number == DYN_STATS_STR ? 262144 : table_of(number).max_entries;
}

// In bytes; 0 for a hash table.
constexpr u32 sizeof_table_str(u32 number, bool lite) {
    const table_row& row = table_of(number);
    return row.struct_type == HASH ? 0 : row.entry_size * num_entry_table(number, lite);
}

// It wraps for a table without a place in a region that starts above 0.
constexpr u64 table_region_offset(u32 number) {
    const table_row& row = table_of(number);
    return row.valid ? u64{row.vbase} - region_base_addr(row.region_id) : 0;
}

// The first index that is not an entry's. A dynamic direct table may use the whole of its region.
constexpr u32 table_index_bound(u32 number, bool lite) {
    const table_row& row = table_of(number);
    if (row.struct_type == TABLE && row.table_type == SSP_TBL_DYNAMIC)
        return region_phys_size(row.region_id, lite) / row.entry_size;
    return num_entry_table(number, lite);
}

constexpr u64 convert_index_to_ptr(u32 number, u32 index) {
    return table_base_addr(number) + u64{sizeof_table_entry(number)} * index;
}

// Only for a table whose entries have a size.
constexpr u32 convert_ptr_to_index(u32 number, u64 address) {
    return (static_cast<u32>(address) - table_base_addr(number)) / sizeof_table_entry(number);
}

}  // namespace fwd
