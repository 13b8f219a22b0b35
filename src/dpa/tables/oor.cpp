#include "dpa/tables/oor.h"

#include "dpa/trace.h"
#include "host/cli.h"
#include "lookup/fib.h"
#include "lookup/hash/bucket.h"
#include "tables/mapping.h"

namespace fwd {

namespace {

hvy_prm_oor_status_e mtrie_oor_status = HVY_PRM_OOR_MODE_GREEN;
int debug_oor_level = -1;  // from 0 on, it stands in for the state of the trees' pages

enum class forged_kind { tree, hash, region };
forged_kind test_oor_kind;
hvy_prm_oor_status_e test_oor_level;

// Returns the entry's place in the message.
u32 add_status(dpa_msg_t& tx, dpa_oor_status_t entry) {
    using body = dpa_oor_status_notification_t;
    if (tx.hdr.msg_type != DPA_OOR_STATUS) tx.put(DPA_OOR_STATUS, body{0});

    u32 index = 0;
    for (; const auto listed = tx.view().item<body, dpa_oor_status_t>(index); ++index) {
        if (entry.is_region || listed->is_region || listed->id != entry.id) continue;
        store_le<dpa_oor_status_t>(tx.msg_data + sizeof(body) + index * sizeof entry, entry);
        return index;
    }
    tx.append(bytes_of(entry));
    tx.update(body{index + 1});
    return index;
}

maybe_error debug_dpa_oor(unformat_input_t& in, cli_output&) {
    int level = 0;
    if (!in.match(level)) return in.unknown();
    if (const auto error = in.expect_end()) return error;
    if (level < -1 || level > HVY_PRM_OOR_MODE_RED) return failure("bad level `{}'", level);
    debug_oor_level = level;
    return {};
}

maybe_error test_dpa_oor(unformat_input_t& in, cli_output&) {
    u32 level = 0;
    const forged_kind kind = in.match("hash")     ? forged_kind::hash
                             : in.match("region") ? forged_kind::region
                                                  : forged_kind::tree;
    if (!in.match(level)) return in.unknown();
    if (const auto error = in.expect_end()) return error;
    if (level > HVY_PRM_OOR_MODE_RED) return failure("bad level `{}'", level);
    test_oor_kind = kind;
    test_oor_level = hvy_prm_oor_status_e(level);
    dpa_post_async_event(DPA_EVENT_OOR);
    return {};
}

const cli_command commands[] = {
    {"debug dpa oor", "debug dpa oor -1 (disable) or <0-2>", debug_dpa_oor},
    {"test dpa oor", "test dpa oor [hash|region] <0-2>", test_dpa_oor},
};

}  // namespace

void dpa_add_oor_notify(dpa_msg_t& tx, u32 table_id, hvy_prm_oor_status_e status) {
    const u32 index = add_status(tx, {.id = u16(table_id), .is_region = false, .status = status});
    log_debug(debug_area::msg, "{} change OOR state ({}): {}\n", logical_table_name(table_id), index,
              oor_status_name(status));
}

void dpa_add_region_oor_notify(dpa_msg_t& tx, u32 resource_region_id, hvy_prm_oor_status_e status) {
    add_status(tx, {.id = u16(resource_region_id), .is_region = true, .status = status});
}

void dpa_add_hash_oor_notify(dpa_msg_t& tx, hvy_prm_oor_status_e status) {
    for (const table_row& table : catalogue)
        if (is_agent_managed_hash(table)) dpa_add_oor_notify(tx, hvy_tid_of(table.struct_number), status);
}

bool dpa_check_mtrie_oor_status(bool insert, dpa_msg_t& tx) {
    const auto status = debug_oor_level >= 0 ? hvy_prm_oor_status_e(debug_oor_level)
                                             : mtrie_pool_oor_status(*mtrie_mem_pool, insert);
    if (status == mtrie_oor_status) return no_reply;

    log_debug(debug_area::msg, "TREE-OOR: OOR state changed ({}): {} -> {}\n",
              mtrie_mem_pool->mem_page_queue.available(), oor_status_name(mtrie_oor_status),
              oor_status_name(status));
    mtrie_oor_status = status;
    for (const u32 table_id : {HVY_TID_IPV4, HVY_TID_IPV6, HVY_TID_IPM4, HVY_TID_IPM6})
        dpa_add_oor_notify(tx, table_id, status);
    return true;
}

bool write_debug_fib_oor_msg(dpa_msg_t& tx) {
    dpa_clear_async_event(DPA_EVENT_OOR);
    switch (test_oor_kind) {
    case forged_kind::tree: dpa_add_oor_notify(tx, HVY_TID_IPV4, test_oor_level); break;
    case forged_kind::hash: dpa_add_hash_oor_notify(tx, test_oor_level); break;
    case forged_kind::region: dpa_add_region_oor_notify(tx, HVX_RGN_24BIT, test_oor_level); break;
    }
    return true;
}

}  // namespace fwd
