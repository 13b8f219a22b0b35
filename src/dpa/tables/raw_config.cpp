// Raw configuration: entries of the two tables that lie in no table memory, but program the scheduler.
#include "base/text.h"
#include "dpa/qos/messages.h"
#include "dpa/tables/handlers.h"
#include "dpa/trace.h"
#include "tables/numbers.h"

namespace fwd {

namespace {

void log_request(std::string_view action, const dpa_msg_view& rx, u64 most_bytes) {
    if (!debug_on(debug_area::qos)) return;
    const auto request = rx.body<dpa_raw_config_entry_t>();
    const u64 length = std::min(u64{request.key_len} + request.result_len, most_bytes);
    log_debug(debug_area::qos,
              "{} table_id={} ({}), key len {} result len {}, message len {} raw data = \n{}\n", action,
              request.table_id, logical_table_name(request.table_id), request.key_len, request.result_len,
              rx.data.size(), hex_text(clipped(rx.data, sizeof request, length)));
}

}  // namespace

bool dpa_handle_insert_raw_config_entry(const dpa_msg_view& rx, dpa_msg_t& tx) {
    const auto request = rx.body<dpa_raw_config_entry_t>();
    log_request("raw configure", rx, 4000);

    const bytes_view result = request.result(rx);
    if (result.size() < request.result_len) return dpa_error(tx, DPA_ERR_NOT_SERVED);
    switch (request.table_id) {
    case HVY_TID_QOS_POLICE_QUEUE_CONFIG: return dpa_handle_insert_qos_config_entry(result, tx);
    case HVY_TID_QOS_DEFAULT_QUEUE_CONFIG: return dpa_handle_insert_default_queue(result, tx);
    default: return dpa_error(tx, DPA_ERR_INVALID_TABLE, {request.table_id});
    }
}

bool dpa_handle_remove_raw_config_entry(const dpa_msg_view& rx, dpa_msg_t& tx) {
    const auto request = rx.body<dpa_raw_config_entry_t>();
    if (dpa_table_debug(request.table_id, table_debug_selector::all_entries))
        log_request("remove raw configure", rx, 1000);

    const bytes_view result = request.result(rx);
    if (result.size() < request.result_len) return dpa_error(tx, DPA_ERR_NOT_SERVED);
    if (request.table_id != HVY_TID_QOS_POLICE_QUEUE_CONFIG)
        return dpa_error(tx, DPA_ERR_INVALID_TABLE, {request.table_id});
    return dpa_handle_remove_qos_config_entry(result, tx);
}

}  // namespace fwd
