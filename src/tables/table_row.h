// What the catalogue knows of one physical table.
#pragma once

#include "tables/regions.h"

namespace fwd {

// A hash entry is the byte `id`, the key, zeros, and at `phys_result_offset` the result.
struct hash_row {
    str_numbers_en struct_number;
    u8 id;
    hash_func_type_en hash_fn_type;  // also fixes how many bytes of the key count
    u32 phys_result_offset;
    memaddr_t index_q_array_addr;  // one free index of 4 bytes for each entry
    bool dplane_managed;           // the data plane inserts entries too
    u32 host_rsvd_index;
    u32 q_delay;
    memaddr_t index_q_addr;  // the descriptor of that array, in INDEX_Q_STR
};

struct table_row {
    str_numbers_en struct_number = UNDEF_STR;
    std::string_view name{};
    str_type_en struct_type = HVX_OTHER;
    hvx_region_id_en region_id = HVX_RGN_UNDEF;
    ssp_tbl_alloc_type_en tbl_alloc_type{};
    table_init_e table_init{};
    u32 logical_key_size{}, key_size{};
    u32 logical_result_size{}, result_size{}, host_entry_size{};
    u32 max_entries{};  // in normal mode: see num_entry_table
    memaddr_t vbase{};  // the dynamic tables of a region share one, and the control plane keeps them apart
    bool coherent_update{};
    bool in_use = true;  // a table that is not has a row, and is not valid

    // These follow from the columns above and from the other lists.
    bool valid{};
    ssp_table_type_en table_type{};
    memory_map map{};
    u32 entry_size{};  // in table memory; 0 for the kinds that have none
    hash_row hash{};
    bool hashed{};  // `hash` holds a hash table's row

    constexpr bool exists() const { return struct_type != HVX_OTHER; }
};

}  // namespace fwd
