// The direct tables, whose entries are named by number. One table of the control plane may feed several
// physical ones; they are written in order, and a failure does not undo those before it.
#include "base/text.h"
#include "dpa/tables/handlers.h"
#include "dpa/tables/side_effects.h"
#include "dpa/trace.h"
#include "lookup/tcam/tcam.h"
#include "tables/mapping.h"
#include "tables/memory.h"
#include "tables/resources.h"
#include "tables/translate/reverse.h"
#include "tables/translate/translate.h"

namespace fwd {

namespace {

constexpr debug_area debug = debug_area::table;
constexpr size_t max_direct_entry_bytes = 512;

// Stops the build if a direct table's entries outgrow the scratch buffer in translate_into, which
// takes its length from the entry and does not check it.
static_assert(std::all_of(catalogue.begin(), catalogue.end(), [](const table_row& table) {
    return table.struct_type != TABLE || table.entry_size <= max_direct_entry_bytes;
}));

// An interface record notes whether its QoS policy has compiled to a simple classifier.
constexpr handle_resolver resolver{
    .plat_simple_qos_info = [](void*, u16 id) { return plat_simple_qos_info(id); }};

// Empty unless the table is a direct one and has such an entry.
bytes_span direct_entry(const table_row& table, u32 entry_index) {
    return table.struct_type == TABLE ? table_entry_bytes(table.struct_number, entry_index) : bytes_span{};
}

// The entry changes by one copy, and only if the translation succeeds and wants it changed.
bool translate_into(const table_row& table, bytes_view logical, bytes_span entry, bool logged) {
    u8 buffer[max_direct_entry_bytes];
    const bytes_span scratch(buffer, entry.size());
    // Bits that the translation leaves alone thus become zero instead of whatever the stack held.
    std::fill(scratch.begin(), scratch.end(), 0);
    const trans_layer_rc rc = hvx_l2p_result_xlate(table.struct_number, logical, scratch, resolver);
    // Three outcomes: OK_pushHW goes on to the copy, OK_noHW returns true with the entry
    // untouched, and anything else returns false.
    if (rc != OK_pushHW) return rc == OK_noHW;

    if (logged)
        log_debug(debug, "   writing table {} entry to address {} phy_result_len={} \n{}\n", table.name,
                  static_cast<void*>(entry.data()), entry.size(), hex_text(scratch));
    std::copy(scratch.begin(), scratch.end(), entry.begin());
    return true;
}

}  // namespace

// Translates one logical result into each direct table that the id maps to; the insert handler
// below ends here. Success sends no reply, and the first problem ends the loop with an error in
// tx.
bool dpa_write_direct_table_entry(u32 table_id, u32 entry_index, bytes_view logical, dpa_msg_t& tx) {
    // The id must be in range before it is used for the debug check, the name or the mappings.
    if (table_id >= HVY_TID_MAX) return dpa_error(tx, DPA_ERR_INVALID_TABLE, {table_id});
    const bool logged = dpa_table_debug(table_id, entry_index);
    if (logged)
        log_debug(
            debug,
            "   table_id={0} ({1}), msgHdr len {2} entry_index={3} ({3:#x}), result_len={4} result_data=\n"
            "{5:.400}\n",
            table_id, logical_table_name(table_id),
            sizeof(dpa_msg_hdr_t) + sizeof(dpa_insert_direct_table_entry_t), entry_index, logical.size(),
            hex_text(logical));

    const auto mappings = mappings_of(table_id);
    if (mappings.empty()) return dpa_error(tx, DPA_ERR_NO_MAPPING);
    for (const hvx_l2p_mapping_info_t& mapping : mappings) {
        const table_row& table = table_of(mapping.attr_info.str_id);
        // An L2BLOCK mapping is passed over without an error; in this loop any other type but
        // TABLE ends the write.
        if (table.struct_type == L2BLOCK) continue;
        if (table.struct_type != TABLE) return dpa_error(tx, DPA_ERR_INVALID_TABLE);
        const bytes_span entry = direct_entry(table, entry_index);
        if (entry.empty()) return dpa_error(tx, DPA_ERR_INVALID_INDEX);

        if (logged && logical.size() < mapping.rslt_info.logical_data_size)
            log_debug(debug, "Warning: length mismatch table={}  ({}) computed size ={} act msg res len={}\n",
                      table_id, table.name, mapping.rslt_info.logical_data_size, logical.size());
        // Runs at most once per write, with the first mapping and before its entry changes. It has
        // already happened if the translation below then fails.
        if (&mapping == &mappings.front())
            dpa_pre_write_table_insert_side_effect(table_id, entry_index, logical);
        if (!translate_into(table, logical, entry, logged)) {
            log_error("ERROR: L2P failed for write to table {} at index {}\n", logical_table_name(table_id),
                      entry_index);
            return dpa_error(tx, DPA_ERR_TRANSLATION, {table_id});
        }
        // Unlike the one above, this runs for each table that was translated, with the physical
        // number and the entry as it now stands. It also runs when the translation returned
        // OK_noHW and changed nothing.
        dpa_post_write_table_insert_side_effect(table.struct_number, entry_index, entry, logical);
    }
    return no_reply;
}

bool dpa_handle_insert_direct_table_entry(const dpa_msg_view& rx, dpa_msg_t& tx) {
    const auto request = rx.body<dpa_insert_direct_table_entry_t>();
    // The result follows the fixed body. If result_len says 64 and only 40 bytes came, clipped
    // yields fewer than 64 and the request is refused, so a short result is not translated.
    const bytes_view logical = clipped(rx.data, sizeof request, request.result_len);
    if (logical.size() < request.result_len) return dpa_error(tx, DPA_ERR_NOT_SERVED);
    return dpa_write_direct_table_entry(request.table_id, request.entry_index, logical, tx);
}

// Zeroes the mapped entries in place, without a translation or side effects. An error at a later
// mapping leaves the earlier ones cleared.
bool dpa_handle_remove_direct_table_entry(const dpa_msg_view& rx, dpa_msg_t& tx) {
    const auto [table_id, entry_index] = rx.body<dpa_remove_direct_table_entry_t>();
    if (table_id >= HVY_TID_MAX) return dpa_error(tx, DPA_ERR_INVALID_TABLE, {table_id});
    if (dpa_table_debug(table_id, entry_index))
        log_debug(debug, "   table_id={} ({}), entry_index={}\n", table_id, logical_table_name(table_id),
                  entry_index);

    const auto mappings = mappings_of(table_id);
    if (mappings.empty()) return dpa_error(tx, DPA_ERR_NO_MAPPING);
    for (const hvx_l2p_mapping_info_t& mapping : mappings) {
        const table_row& table = table_of(mapping.attr_info.str_id);
        if (table.struct_type == L2BLOCK) continue;
        if (table.struct_type != TABLE && table.struct_type != TCAM)
            return dpa_error(tx, DPA_ERR_INVALID_TABLE, {table_id});
        const bytes_span entry = direct_entry(table, entry_index);
        if (entry.empty()) return dpa_error(tx, DPA_ERR_INVALID_INDEX, {entry_index});
        std::fill(entry.begin(), entry.end(), 0);
    }
    return no_reply;
}

bool dpa_handle_get_table_entry(const dpa_msg_view& rx, dpa_msg_t& tx) {
    const auto [table_id, entry_index] = rx.body<dpa_req_get_table_entry_msg_t>();
    if (table_id >= HVY_TID_MAX) return dpa_error(tx, DPA_ERR_INVALID_TABLE, {table_id});
    const auto mappings = mappings_of(table_id);
    // The answer has room for one result, so a table that feeds several physical ones cannot be
    // read back. Testing the size first also keeps front() from an empty list.
    if (mappings.size() != 1 || mappings.front().attr_info.data_type != HVX_DATA_ENTRY_TYPE_TABLE)
        return dpa_error(tx, DPA_ERR_NO_MAPPING);

    const table_row& table = table_of(mappings.front().attr_info.str_id);
    const bytes_view entry = direct_entry(table, entry_index);
    if (entry.empty()) return dpa_error(tx, DPA_ERR_INVALID_INDEX, {entry_index});

    // The fixed part must be in place before extend adds logical_result_size bytes behind it,
    // where the reverse translation writes directly. If that fails, the request is answered with
    // an error instead.
    tx.put(DPA_RES_GET_TABLE_ENTRY,
           dpa_res_get_table_entry_msg_t{table_id, entry_index, table.logical_result_size});
    if (hvx_p2l_result_xlate(table.struct_number, entry_index, entry, tx.extend(table.logical_result_size)) ==
        Not_OK)
        return dpa_error(tx, DPA_ERR_READ_BACK);
    return true;
}

// Regions are never resized.
bool dpa_handle_region_adjustment(const dpa_msg_view& rx, dpa_msg_t& tx) {
    // Valid ids run from 0 to num_regions - 1. Such a request changes nothing and is answered with
    // a zero.
    if (rx.body<dpa_req_region_adjustment_t>().region_id >= resources(table_memory.lite).num_regions)
        return dpa_error(tx, DPA_ERR_INVALID_REGION);
    return tx.put(DPA_RES_REGION_ADJUSTMENT, dpa_res_region_adjustment_t{0});
}

}  // namespace fwd
