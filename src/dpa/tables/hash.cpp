// Entries into and out of the hash tables that the agent manages. Only the main thread writes these, and
// the chains change in an order that the workers can follow without a lock.
#include "base/text.h"
#include "dpa/tables/handlers.h"
#include "dpa/tables/oor.h"
#include "dpa/tables/side_effects.h"
#include "dpa/trace.h"
#include "lookup/hash/chain.h"
#include "lookup/hash/storage.h"
#include "tables/mapping.h"
#include "tables/resources.h"
#include "tables/translate/translate.h"

namespace fwd {

namespace {

constexpr debug_area debug = debug_area::hash;

static_assert(std::all_of(catalogue.begin(), catalogue.end(), [](const table_row& table) {
    return !is_agent_managed_hash(table) || table.entry_size <= max_hash_entry_bytes;
}));

const table_row& first_table_of(u32 table_id) {
    const auto mappings = mappings_of(table_id);
    return mappings.empty() ? no_table : table_of(mappings.front().attr_info.str_id);
}

void log_bytes(std::string_view what, bytes_view bytes) {
    if (debug_on(debug)) log_debug(debug, "{}{}\n", what, hex_text(bytes));
}

// True if a resource has changed its state, and `tx` says so.
bool dpa_hash_oor_notify(const table_row& table, bool insert, bool check_hash_bucket, dpa_msg_t& tx) {
    const hash_oor_changes changes = hash_check_oor(table, insert, check_hash_bucket);
    if (changes.chained_nodes) dpa_add_hash_oor_notify(tx, changes.chained_nodes->to);
    if (changes.region) {
        const u32 region = resources(table_memory.lite).table[hvy_tid_of(table.struct_number)].region_id;
        dpa_add_region_oor_notify(tx, region, changes.region->to);
    }
    return changes.chained_nodes || changes.region;
}

void write_entry(std::string_view action, const table_row& table, memaddr_t address, bytes_view entry) {
    u8* const place = hash_memory<u8>(address, entry.size());
    if (debug_on(debug))
        log_debug(debug, "   {} table {} entry to address {:#x} ({}) phy_key_res_len={}\n{}\n", action,
                  table.name, address, static_cast<void*>(place), entry.size(), hex_text(entry));
    std::copy(entry.begin(), entry.end(), place);
}

// Stores an entry whose search has missed, and links it. If there is no room, nothing changes.
hash_insert_outcome dpa_host_hash_insert(const table_row& table, const hash_manage_context_st& search,
                                         bytes_view entry) {
    const auto address = alloc_hash_entrie(table.struct_number);
    if (!address) return {};
    write_entry("writing", table, *address, entry);

    const hash_insert_outcome outcome = hash_insert(search, *address, host_hash_infra.bucket_index_q);
    if (outcome.inserted)
        ++host_hash_table_stats[table.struct_number].count;
    else
        free_hash_entries(table.struct_number, *address);
    return outcome;
}

bool dpa_host_hash_remove(const table_row& table, const hash_manage_context_st& search, dpa_msg_t& tx) {
    const hash_delete_outcome outcome = hash_delete(search, host_hash_infra.bucket_index_q);
    free_hash_entries(table.struct_number, outcome.entry_addr);
    if (u32& count = host_hash_table_stats[table.struct_number].count; count != 0)
        --count;
    else
        log_debug(debug, "   entry removed yet hash table stats is already 0\n");
    return dpa_hash_oor_notify(table, false, outcome.released_node != 0, tx);
}

}  // namespace

bool dpa_handle_insert_hash_table_entry(const dpa_msg_view& rx, dpa_msg_t& tx) {
    const auto request = rx.body<dpa_insert_hash_table_entry_t>();
    const auto refuse = [&](dpa_error_e error) { return dpa_error(tx, error, {request.table_id}); };
    const table_row& table = first_table_of(request.table_id);
    if (!table.exists()) return refuse(DPA_ERR_NO_MAPPING);

    const bytes_view key = request.key(rx), result = request.result(rx);
    log_debug(debug,
              "   insert hash table_id={} ({}), msgHDr len {}, log_key_len={} (log_result_offset {}), "
              "result_len={}\n",
              request.table_id, logical_table_name(request.table_id), sizeof(dpa_msg_hdr_t) + sizeof request,
              request.key_len, request.result_offset(), request.result_len);
    log_bytes("   log key : ", key);
    log_bytes("   log result : ", result);
    if (!is_agent_managed_hash(table) || key.size() < request.key_len || result.size() < request.result_len)
        return refuse(DPA_ERR_HASH_REQUEST);
    const auto refuse_as_full = [&] {
        ++host_hash_table_stats[table.struct_number].refused;
        return refuse(DPA_ERR_HASH_FULL);
    };
    if (table.max_entries == 0) return refuse_as_full();

    u8 buffer[max_hash_entry_bytes] = {};
    const bytes_span entry(buffer, table.entry_size);
    if (hvx_l2p_hash_xlate(table.struct_number, key, result, entry) == Not_OK)
        return refuse(DPA_ERR_TRANSLATION);
    log_debug(debug, "   phys key size {} phys result size {} offset physical result {} physical_len {}\n",
              table.key_size, table.result_size, table.hash.phys_result_offset, entry.size());
    log_bytes("   phys key/result : ", entry);

    if (table.struct_number == VRRP_MAC_STR) dpa_set_secondary_mac(key);
    const hash_manage_context_st search = hash_lookup(table, entry.subspan(1));
    if (search.is_match) {
        write_entry("updating", table, search.entry_addr, entry);
        return no_reply;
    }
    const hash_insert_outcome outcome = dpa_host_hash_insert(table, search, entry);
    if (!outcome.inserted) return refuse_as_full();
    dpa_insert_hash_side_effect(table.struct_number, key);
    return dpa_hash_oor_notify(table, true, outcome.taken_node != 0, tx);
}

bool dpa_handle_remove_hash_table_entry(const dpa_msg_view& rx, dpa_msg_t& tx) {
    const auto request = rx.body<dpa_remove_hash_table_entry_t>();
    const auto refuse = [&](dpa_error_e error) { return dpa_error(tx, error, {request.table_id}); };
    const table_row& table = first_table_of(request.table_id);
    if (!table.exists()) return refuse(DPA_ERR_NO_MAPPING);

    const bytes_view key = request.key(rx);
    log_debug(debug, "   remove hash table_id={} ({}), log_key_len={}\n", request.table_id,
              logical_table_name(request.table_id), request.key_len);
    log_bytes("  log key : ", key);
    if (!is_agent_managed_hash(table) || key.size() < request.key_len) return refuse(DPA_ERR_HASH_REQUEST);

    u8 physical_key[max_hash_entry_bytes] = {};
    if (hvx_l2p_key_xlate(table.struct_number, key, physical_key) == Not_OK)
        return refuse(DPA_ERR_TRANSLATION);
    log_debug(debug, "   phys key size {}\n", table.key_size);
    log_bytes("    phys key : ", {physical_key, table.key_size});

    if (table.struct_number == VRRP_MAC_STR) dpa_clear_secondary_mac(key);
    bool reply = no_reply;
    if (const hash_manage_context_st search = hash_lookup(table, physical_key); search.is_match) {
        reply = dpa_host_hash_remove(table, search, tx);
        dpa_post_write_remove_hash_side_effect(table.struct_number, key);
    } else {
        log_debug(debug, "   entry not in host hash infra..so ignoring removal\n");
    }
    log_debug(debug, "   entry removed from hash and cleared\n");
    return reply;
}

}  // namespace fwd
