// The message trace: a line in the log for each message received or sent. Traced messages have not been
// checked, so nothing here trusts a length, a count or an id.
#pragma once

#include "base/text.h"
#include "dpa/message_stats.h"

namespace fwd {

// Logs under the debug flag of the message's type: punt, inject, or else msg. `prefix` precedes the line.
void dpa_log_message(const dpa_msg_view& msg, dpa_msg_dir_e dir, std::string_view prefix = {});

// Writes what a type adds to the line.
using dpa_tracer = void(bounded_text& line, const dpa_msg_view& msg);

// clang-format off
dpa_tracer
    trace_region_request, trace_region_adjustment, trace_capability, trace_test, trace_test_outcome, trace_error,
    trace_direct_insert, trace_direct_remove, trace_get_entry, trace_entry, trace_keyed_entry,
    trace_display_request, trace_display, trace_oor_status,
    trace_tree_insert, trace_tree_remove, trace_del_all,
    trace_tcam_attributes, trace_tcam_write, trace_tcam_read, trace_tcam_lines,
    trace_ports, trace_interface, trace_remove_interface, trace_sub_interface, trace_remove_sub_interface,
    trace_admin_change, trace_link_state, trace_sfp_request, trace_sfp, trace_sfp_oir,
    trace_dual_stats, trace_nic_stats, trace_packet;
// clang-format on

// The name of a control-plane table, for an id that may be anything.
std::string_view logical_table_name(u32 table_id);

}  // namespace fwd
