// The handlers of the messages that write and read table memory. A write that succeeds is not answered,
// unless it changes an out-of-resource state.
#pragma once

#include "dpa/agent.h"

namespace fwd {

dpa_handler dpa_handle_region_adjustment;

dpa_handler dpa_handle_insert_direct_table_entry, dpa_handle_remove_direct_table_entry;
dpa_handler dpa_handle_get_table_entry, dpa_handle_hw_disp_entry;
dpa_handler dpa_handle_insert_raw_config_entry, dpa_handle_remove_raw_config_entry;

dpa_handler dpa_handle_insert_hash_table_entry, dpa_handle_remove_hash_table_entry;

dpa_handler dpa_handle_insert_tree_entry, dpa_handle_remove_tree_entry, dpa_handle_del_all_table_entry;

dpa_handler dpa_handle_tcam_attributes, dpa_handle_write_tcam_line, dpa_handle_read_tcam_line;

// The direct insert, for a handler that has made the logical result itself. True if it failed, and `tx`
// then holds the error.
bool dpa_write_direct_table_entry(u32 table_id, u32 entry_index, bytes_view logical, dpa_msg_t& tx);

}  // namespace fwd
