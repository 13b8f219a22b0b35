#include "controlplane/tables.h"

#include <fmt/core.h>

#include "tables/catalogue.h"
#include "tables/counters.h"
#include "tables/mapping.h"
#include "tables/names.h"

namespace fwd {
namespace {

constexpr u32 vmr_size = sizeof(superkey_vmr_t);
constexpr u32 max_lines_per_message = (DPA_MAX_MSG_DATA_LEN - sizeof(dpa_req_tcam_write_line_t)) / vmr_size;

}  // namespace

u32 control_tables::allocate(hvy_tid_id_e id, u32 count) {
    const auto mappings = mappings_of(id);
    const table_row& table = mappings.empty() ? no_table : table_of(mappings.front().attr_info.str_id);
    if (table.struct_type != TABLE) throw control_error(fmt::format("{} is no direct table", table_name(id)));

    u64 first = 0;
    if (table.table_type == SSP_TBL_DYNAMIC) {
        u64& end = taken_.heap_ends[table.region_id];
        const u64 used = std::max(end, u64{table.vbase} + 1) - table.vbase;
        first = (used + table.entry_size - 1) / table.entry_size;
        end = table.vbase + (first + count) * table.entry_size;
    } else {
        first = taken_.last_indexes[id] + 1;
        taken_.last_indexes[id] += count;
    }
    if (first + count > table_index_bound(table.struct_number, false))
        throw control_error(fmt::format("{} is full", table_name(id)));
    return first;
}

// Statistics messages do not tell a pair from the single counter of the same index, so pairs begin
// where those end.
u32 control_tables::allocate_counters(u32 count) {
    return num_static_counters + std::exchange(taken_.counters, taken_.counters + count);
}

void control_tables::write(u32 id, u32 index, bytes_view result) {
    send(DPA_INSERT_DIRECT_TABLE_ENTRY, dpa_insert_direct_table_entry_t{id, index, u32(result.size())},
         result);
}

void control_tables::erase(u32 id, u32 index) {
    send(DPA_REMOVE_DIRECT_TABLE_ENTRY, dpa_remove_direct_table_entry_t{id, index});
}

std::vector<u8> control_tables::read(u32 id, u32 index) {
    const cp_message reply = request(DPA_REQ_GET_TABLE_ENTRY, dpa_req_get_table_entry_msg_t{id, index});
    const bytes_view result = reply.view().after<dpa_res_get_table_entry_msg_t>();
    return {result.begin(), result.end()};
}

void control_tables::send_entry(dpa_msg_e type, u32 id, bytes_view key, bytes_view result) {
    const dpa_variable_sized_entry_t entry{id, u32(key.size()), u32(result.size())};
    const u8 padding[3] = {};
    send(type, entry, key, bytes_view(padding, entry.result_offset() - key.size()), result);
}

void control_tables::insert_prefix(dpa_tree_e tree, u32 vrf, bytes_view key, u32 length, u32 leaf_index) {
    send(DPA_INSERT_TREE_ENTRY, dpa_insert_tree_entry_t{tree, vrf, u32(key.size()), length, leaf_index}, key);
}

void control_tables::remove_prefix(dpa_tree_e tree, u32 vrf, bytes_view key, u32 length) {
    send(DPA_REMOVE_TREE_ENTRY, dpa_remove_tree_entry_t{tree, vrf, u32(key.size()), length}, key);
}

// The first message empties the group's stored lines, the others append, and the last one commits.
void control_tables::write_tcam(logical_tcam_id_e tcam, u32 group, const std::vector<superkey_vmr_t>& rules) {
    const auto append = [&](u32 start, u32 count) {
        const u32 end = start + count;
        const bytes_view lines(reinterpret_cast<const u8*>(rules.data() + start), count * vmr_size);
        send(DPA_WRITE_TCAM_LINE,
             dpa_req_tcam_write_line_t{.logical_tcam_id = tcam,
                                       .group_id = group,
                                       .commit = end == rules.size(),
                                       .lines_in_group = end,
                                       .start_line_num = start,
                                       .vmr_length = count,
                                       .size_of_vmr = vmr_size},
             lines);
    };
    append(0, 0);
    for (u32 start = 0; start < rules.size(); start += max_lines_per_message)
        append(start, std::min<u32>(max_lines_per_message, rules.size() - start));
}

std::vector<superkey_vmr_t> control_tables::read_tcam(logical_tcam_id_e tcam, u32 group) {
    std::vector<superkey_vmr_t> rules;
    for (;;) {
        const u32 start = rules.size();
        const cp_message reply =
            request(DPA_READ_TCAM_LINE, dpa_req_tcam_read_line_t{tcam, group, start, max_lines_per_message});
        while (const auto rule =
                   reply.view().item<dpa_res_tcam_read_line_t, superkey_vmr_t>(rules.size() - start))
            rules.push_back(*rule);
        if (rules.size() - start < max_lines_per_message) return rules;
    }
}

std::string control_tables::display(u32 id, bytes_view key, u32 vrf) {
    const cp_message reply =
        request(DPA_REQ_HW_DISP_ENTRY, dpa_req_hw_disp_entry_msg_t{id, vrf, u32(key.size())}, key);
    const bytes_view text = reply.view().after<dpa_res_hw_disp_entry_msg_t>();
    return {text.begin(), std::find(text.begin(), text.end(), 0)};
}

}  // namespace fwd
