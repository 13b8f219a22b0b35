// Which physical tables each of the control plane's tables feeds, and with records of what sizes.
#pragma once

#include <string_view>

#include "base/types.h"
#include "tables/numbers.h"

namespace fwd {

enum hvx_data_entry_type_e : u32 {
    HVX_DATA_ENTRY_TYPE_TCAM,
    HVX_DATA_ENTRY_TYPE_TABLE,  // also bit blocks and registers
    HVX_DATA_ENTRY_TYPE_STAT,
    HVX_DATA_ENTRY_TYPE_HASH,
    HVX_DATA_ENTRY_TYPE_PLU,
};

// Slots and addresses come from the catalogue: a physical size here may be smaller than the slot.
struct hvx_l2p_mapping_data_t {
    u32 logical_data_size;
    u32 physical_data_size;
    int xlate_id;  // translations of one format share it; -1 for a TCAM's key
};

struct hvx_data_attribute_t {
    hvx_data_entry_type_e data_type;
    int hash_xlate_id;       // -1 but for a hash table
    int hash_result_offset;  // likewise
    str_numbers_en str_id;
};

struct hvx_l2p_mapping_info_t {
    hvx_l2p_mapping_data_t key_info;
    hvx_l2p_mapping_data_t rslt_info;
    hvx_data_attribute_t attr_info;
};

// An entry is written into each of these tables, in order.
using hvx_l2p_mapping_table_t = std::span<const hvx_l2p_mapping_info_t>;

extern const std::array<hvx_l2p_mapping_table_t, HVY_TID_MAX> hvx_l2p_mapping_table;

// For an id that comes from outside: empty if there is no such table.
inline hvx_l2p_mapping_table_t mappings_of(u32 tid) {
    return tid < HVY_TID_MAX ? hvx_l2p_mapping_table[tid] : hvx_l2p_mapping_table_t{};
}

// The first id that feeds a physical table, or HVY_TID_MAX.
hvy_tid_id_e hvy_tid_of(u32 number);

// "HVY_TID_WRED"; empty for an id without a name.
std::string_view hvy_tid_name(u32 tid);

}  // namespace fwd
