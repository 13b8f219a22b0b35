/*
 * Maps a message type to its tracer, barrier need, handler and least body, and an event of the
 * agent to the function that writes its message. The rows are written as a sparse list and spread
 * at compile time into an array indexed by type, so a lookup is one clamped index with no search.
 * A type that is left out still gets a row, one with neither handler nor tracer. Nothing here
 * changes at run time, and the lookups need no set-up call first.
 */
#include "dpa/message_table.h"

#include "dpa/ports/interfaces.h"
#include "dpa/ports/optics.h"
#include "dpa/session.h"
#include "dpa/tables/handlers.h"
#include "dpa/tables/oor.h"

namespace fwd {

namespace {

// Short names that keep the table's columns narrow. A row that stops early takes the defaults of
// dpa_message_row: without a barrier it gets DPA_MSG_BARRIER_NO, without a handler it is not
// served, and without a least body it has 0, so a request of any length passes that check. Where
// the least body is an offsetof, as for the two sub-interface requests, a request may end just
// before the named field.
constexpr dpa_msg_barrier_e YES = DPA_MSG_BARRIER_YES, NO = DPA_MSG_BARRIER_NO,
                            ANY = DPA_MSG_BARRIER_DONT_CARE;

// A type without a row is not served and has no detail in the trace.
// clang-format off
constexpr dpa_message_row rows[] = {
    // type                         trace                       barrier  handler                           least body
    {DPA_REQ_HELLO,                 nullptr,                    ANY, dpa_handle_hello},
    {DPA_REQ_HEARTBEAT,             nullptr,                    ANY, dpa_handle_heartbeat},
    {DPA_REQ_REGION_ATTRIBUTES,     nullptr,                    ANY},
    {DPA_REQ_REGION_ADJUSTMENT,     trace_region_request,       ANY, dpa_handle_region_adjustment,         sizeof(dpa_req_region_adjustment_t)},
    {DPA_REQ_TABLE_ATTRIBUTES,      nullptr,                    ANY},
    {DPA_REQ_TREE_ATTRIBUTES,       nullptr,                    ANY},
    {DPA_REQ_PORT_ATTRIBUTES,       nullptr,                    ANY, dpa_handle_port_attributes},
    {DPA_REQ_TCAM_ATTRIBUTES,       nullptr,                    ANY, dpa_handle_tcam_attributes},
    {DPA_INSERT_INTERFACE,          trace_interface,            YES, dpa_handle_insert_interface,          sizeof(dpa_insert_interface_t)},
    {DPA_REMOVE_INTERFACE,          trace_remove_interface,     YES, dpa_handle_remove_interface,          sizeof(dpa_remove_interface_t)},
    {DPA_INSERT_SUB_INTERFACE,      trace_sub_interface,        YES, dpa_handle_insert_sub_interface,      offsetof(dpa_insert_sub_interface_t, reserved)},
    {DPA_REMOVE_SUB_INTERFACE,      trace_remove_sub_interface, YES, dpa_handle_remove_sub_interface,      offsetof(dpa_remove_sub_interface_t, port_index)},
    {DPA_INSERT_DIRECT_TABLE_ENTRY, trace_direct_insert,        YES, dpa_handle_insert_direct_table_entry, sizeof(dpa_insert_direct_table_entry_t)},
    {DPA_REMOVE_DIRECT_TABLE_ENTRY, trace_direct_remove,        YES, dpa_handle_remove_direct_table_entry, sizeof(dpa_remove_direct_table_entry_t)},
    {DPA_INSERT_HASH_TABLE_ENTRY,   trace_keyed_entry,          YES, dpa_handle_insert_hash_table_entry,   sizeof(dpa_insert_hash_table_entry_t)},
    {DPA_REMOVE_HASH_TABLE_ENTRY,   trace_keyed_entry,          YES, dpa_handle_remove_hash_table_entry,   sizeof(dpa_remove_hash_table_entry_t)},
    {DPA_INSERT_TREE_ENTRY,         trace_tree_insert,          YES, dpa_handle_insert_tree_entry,         sizeof(dpa_insert_tree_entry_t)},
    {DPA_REMOVE_TREE_ENTRY,         trace_tree_remove,          YES, dpa_handle_remove_tree_entry,         sizeof(dpa_remove_tree_entry_t)},
    {DPA_DEL_ALL_TABLE_ENTRY,       trace_del_all,              YES, dpa_handle_del_all_table_entry,       sizeof(dpa_req_del_all_table_entry)},
    {DPA_WRITE_TCAM_LINE,           trace_tcam_write,           NO,  dpa_handle_write_tcam_line,           sizeof(dpa_req_tcam_write_line_t)},
    {DPA_READ_TCAM_LINE,            trace_tcam_read,            YES, dpa_handle_read_tcam_line,            sizeof(dpa_req_tcam_read_line_t)},
    {DPA_INSERT_RAW_CONFIG_ENTRY,   trace_keyed_entry,          YES, dpa_handle_insert_raw_config_entry,   sizeof(dpa_raw_config_entry_t)},
    {DPA_REMOVE_RAW_CONFIG_ENTRY,   trace_keyed_entry,          YES, dpa_handle_remove_raw_config_entry,   sizeof(dpa_raw_config_entry_t)},
    {DPA_REQ_HW_DISP_ENTRY,         trace_display_request,      NO,  dpa_handle_hw_disp_entry,             sizeof(dpa_req_hw_disp_entry_msg_t)},
    {DPA_REQ_INTF_ADMIN_CHANGE,     trace_admin_change,         ANY, dpa_handle_intf_admin_change,         sizeof(dpa_req_intf_admin_change_msg_t)},
    {DPA_REQ_OOR_STATUS,            nullptr,                    ANY},
    {DPA_REQ_CAPABILITY,            nullptr,                    ANY, dpa_handle_capability},
    {DPA_REQ_TEST,                  trace_test,                 ANY, dpa_handle_test,                      sizeof(dpa_req_test_msg_t)},
    {DPA_REQ_SFP,                   trace_sfp_request,          ANY, dpa_handle_sfp_request,               sizeof(dpa_req_sfp_msg_t)},
    {DPA_REQ_GET_TABLE_ENTRY,       trace_get_entry,            ANY, dpa_handle_get_table_entry,           sizeof(dpa_req_get_table_entry_msg_t)},
    {DPA_ERROR,                     trace_error,                NO,  dpa_handle_error},

    // The datagrams, and what only the agent sends.
    {DPA_INJECT,                    trace_packet},
    {DPA_PUNT,                      trace_packet},
    {DPA_RES_REGION_ADJUSTMENT,     trace_region_adjustment},
    {DPA_RES_PORT_ATTRIBUTES,       trace_ports},
    {DPA_RES_TCAM_ATTRIBUTES,       trace_tcam_attributes},
    {DPA_RES_TCAM_READ_LINE,        trace_tcam_lines},
    {DPA_RES_HW_DISP_ENTRY,         trace_display},
    {DPA_RES_CAPABILITY,            trace_capability},
    {DPA_RES_TEST,                  trace_test_outcome},
    {DPA_RES_SFP,                   trace_sfp},
    {DPA_RES_GET_TABLE_ENTRY,       trace_entry},
    {DPA_DUAL_STATS,                trace_dual_stats},
    {DPA_LINK_STATE,                trace_link_state},
    {DPA_OOR_STATUS,                trace_oor_status},
    {DPA_NIC_STATS,                 trace_nic_stats},
    {DPA_SFP_OIR,                   trace_sfp_oir},
};
// clang-format on

// The last row stands for every number that is no type.
constexpr auto rows_by_type = [] {
    // The indexes run from 0 to DPA_MAX_MSG + 1, and the last is kept for numbers that are no
    // type. Slots that the loop does not fill keep the defaults, with a null handler and a null
    // tracer.
    std::array<dpa_message_row, DPA_MAX_MSG + 2> all{};
    // A row is placed by its own type, so the order of the list does not matter. If a type were
    // listed twice, the later row would win. A type too large for the array stops the build, as
    // this runs at compile time.
    for (const dpa_message_row& row : rows) all[row.type] = row;
    // Only the barrier differs from the defaults. The handler stays null, so an unknown number
    // counts as not served.
    all.back().barrier = YES;
    return all;
}();

}  // namespace

const dpa_message_row& dpa_message_info(dpa_msg_e type) {
    // Anything past the end is clamped to the last row. The comparison is made in size_t, so a
    // negative value turns into a huge one and lands there too. The reference is to static storage
    // and stays valid.
    return rows_by_type[std::min<size_t>(type, rows_by_type.size() - 1)];
}

dpa_notifier* dpa_event_notifier(dpa_async_event_e event) {
    // There is no default case, which lets a compiler warn when an event is added to the enum
    // without a writer. A value outside the cases gets null, so the caller has to check.
    switch (event) {
    // This writer reports one port per call and clears the event when it takes the last one. With
    // three ports waiting, the first two calls leave the event set and the third clears it.
    case DPA_EVENT_LINK: return write_link_state_msg;
    case DPA_EVENT_SFP_READ: return write_sfp_read_response;
    case DPA_EVENT_SFP_OIR: return write_sfp_oir_msg;
    case DPA_EVENT_OOR: return write_debug_fib_oor_msg;
    }
    return nullptr;
}

}  // namespace fwd
