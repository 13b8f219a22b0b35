// What writing certain tables must change outside table memory. Each of these picks its tables and does
// nothing for the others; none can fail the write. They run under the barrier.
#pragma once

#include "base/types.h"
#include "tables/numbers.h"

namespace fwd {

// A direct insert calls the first once, and the second for each physical table that it has written.
void dpa_pre_write_table_insert_side_effect(u32 table_id, u32 entry_index, bytes_view logical);
void dpa_post_write_table_insert_side_effect(str_numbers_en table, u32 entry_index, bytes_view physical,
                                             bytes_view logical);

// For a key that is new to its table, and for one that was in it.
void dpa_insert_hash_side_effect(str_numbers_en table, bytes_view logical_key);
void dpa_post_write_remove_hash_side_effect(str_numbers_en table, bytes_view logical_key);

// A port's latest VRRP address is kept beside its own, where the input node finds it without a search.
void dpa_set_secondary_mac(bytes_view vrrp_key);
void dpa_clear_secondary_mac(bytes_view vrrp_key);

}  // namespace fwd
