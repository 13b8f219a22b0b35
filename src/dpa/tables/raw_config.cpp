// Raw configuration: entries under ids that have no table behind them, which program QoS.
#include "base/text.h"
#include "dpa/qos/messages.h"
#include "dpa/tables/handlers.h"
#include "tables/mapping.h"

namespace fwd {

namespace {

void log_entry(std::string_view verb, const dpa_msg_view& rx, u64 most_bytes) {
    if (!debug_on(debug_area::qos)) return;
    const auto entry = rx.body<dpa_raw_config_entry_t>();
    const u64 length = std::min(u64{entry.key_len} + entry.result_len, most_bytes);
    log_debug(debug_area::qos,
              "{}raw configure table_id={} ({}), key len {} result len {}, message len {} raw data = \n{}\n",
              verb, entry.table_id, hvy_tid_name(entry.table_id), entry.key_len, entry.result_len,
              rx.data.size(), hex_text(clipped(rx.data, sizeof entry, length)));
}

}  // namespace

bool dpa_handle_insert_raw_config_entry(const dpa_msg_view& rx, dpa_msg_t& tx) {
    const auto entry = rx.body<dpa_raw_config_entry_t>();
    log_entry("", rx, 4000);
    switch (entry.table_id) {
    case HVY_TID_QOS_POLICE_QUEUE_CONFIG: return dpa_handle_insert_qos_config_entry(entry.result(rx), tx);
    case HVY_TID_QOS_DEFAULT_QUEUE_CONFIG: return dpa_handle_insert_default_queue(entry.result(rx), tx);
    default: return dpa_error(tx, DPA_ERR_INVALID_TABLE, {entry.table_id});
    }
}

bool dpa_handle_remove_raw_config_entry(const dpa_msg_view& rx, dpa_msg_t& tx) {
    const auto entry = rx.body<dpa_raw_config_entry_t>();
    if (dpa_table_debug(entry.table_id, table_debug_selector::all_entries)) log_entry("remove ", rx, 1000);
    if (entry.table_id != HVY_TID_QOS_POLICE_QUEUE_CONFIG)
        return dpa_error(tx, DPA_ERR_INVALID_TABLE, {entry.table_id});
    return dpa_handle_remove_qos_config_entry(entry.result(rx), tx);
}

}  // namespace fwd
