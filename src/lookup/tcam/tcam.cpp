/*
 * Stores the lines of each group and turns them into the descriptors that the packet workers
 * search. `write_line` changes only the stored lines; nothing reaches a worker until
 * `compile_group` builds results and tables from them and swaps the descriptors behind the
 * barrier. `sw_tcam_init` has to run first, since it sizes the groups and deals out the result
 * indexes. The groups, the free indexes, `classification_table` and `num_cut_acls` are shared
 * state without a lock here, so calls must not overlap.
 */
#include "lookup/tcam/tcam.h"

#include <utility>

#include <sched.h>

#include "base/profile.h"
#include "lookup/tcam/cut.h"
#include "tables/translate/translate.h"

namespace fwd {

std::array<logical_tcam_st, MAX_LOGICAL_TCAM_ID> tcam_database;

namespace {

worker_barrier_calls worker_barrier;

// Translates each line's result to an index of its own. Nothing is taken if one of them is refused.
std::optional<std::vector<u32>> take_results(logical_tcam_id_e tcam_id,
                                             std::span<const superkey_vmr_t> lines) {
    // Indexes are read from the front of the list but removed only after the last line is
    // translated, so an early return leaves the list whole. With 5, 6, 7 and 8 free, three lines
    // take 5 to 7. Writing the results at once disturbs no search, as no published table uses a
    // free index.
    std::deque<u32>& free = tcam_database[tcam_id].tcam_result_ids;
    if (lines.size() > free.size()) return std::nullopt;

    std::vector<u32> taken;
    for (const superkey_vmr_t& line : lines) {
        const bytes_span result = tcam_result_bytes(free[taken.size()]);
        // Clears what the index's former owner left, in case the translation does not write every
        // byte.
        std::ranges::fill(result, 0);
        if (hvx_l2p_result_xlate(logical_tcams[tcam_id].result_table, line.ref(line.result).bytes, result) !=
            OK_pushHW)
            return std::nullopt;
        taken.push_back(free[taken.size()]);
    }
    free.erase(free.begin(), free.begin() + taken.size());
    return taken;
}

// Gives either one table for all protocols, as for an empty group or a simple policy, or one for
// each protocol in order. `publish` relies on this.
std::vector<compiled_table> compile_tables(logical_tcam_id_e tcam_id, u32 group_id,
                                           const group_info_t& group) {
    std::vector<compiled_table> tables;
    if (group.vmr.empty())
        tables.emplace_back();
    else if (auto simple = tcam_id == TCAM_ID_QOS ? compile_sce(group) : std::nullopt)
        tables.push_back(std::move(*simple));
    else
        for (u32 protocol = 0; protocol < logical_tcams[tcam_id].protocols; protocol++)
            tables.push_back(compile_linear(tcam_id, group_id, group, tcam_protocol_e(protocol)));
    return tables;
}

void publish(std::span<const compiled_table> tables, std::span<classification_entry_t> descriptors) {
    sched_yield();  // better to give the processor up now than while the workers wait
    dpa_profile_start(DPA_PROFILE_ID_DPA_POLL_BARRIER);
    worker_barrier.sync();
    dpa_profile_stop(DPA_PROFILE_ID_DPA_POLL_BARRIER);
    // A single table is repeated by the modulo: with two protocols, both descriptors get table 0.
    // Only this copy runs while the workers are stopped, so the tables must be complete before.
    for (size_t protocol = 0; protocol < descriptors.size(); protocol++)
        descriptors[protocol] = tables[protocol % tables.size()].entry;
    worker_barrier.release();
}

}  // namespace

void sw_tcam_init(worker_barrier_calls barrier) {
    worker_barrier = barrier;
    classification_table = {};
    num_cut_acls = 0;
    // The count runs on from one TCAM to the next, so no two share an index: if the first has 100
    // lines, the second starts at 101.
    u32 next_index = 1;  // 0 is a miss
    for (u32 id = 0; id < MAX_LOGICAL_TCAM_ID; id++) {
        const logical_tcam_row& row = logical_tcams[id];
        logical_tcam_st& tcam = tcam_database[id];
        // Replaces the whole record, so a repeated call also drops old groups and old free
        // indexes.
        tcam = {table_memory.lite ? row.lite_max_VMRs : row.max_VMRs,
                std::vector<group_info_t>(row.max_groups)};
        for (u32 i = 0; i < tcam.max_VMRs; i++) tcam.tcam_result_ids.push_back(next_index++);
    }
}

group_info_t* find_group(u32 tcam_id, u32 group_id) {
    if (tcam_id >= MAX_LOGICAL_TCAM_ID || group_id >= tcam_database[tcam_id].group_info.size())
        return nullptr;
    return &tcam_database[tcam_id].group_info[group_id];
}

const superkey_vmr_t* find_vmr(u32 tcam_id, u32 group_id, u32 index) {
    const group_info_t* group = find_group(tcam_id, group_id);
    return group && index < group->vmr.size() ? &group->vmr[index] : nullptr;
}

std::span<classification_entry_t> group_descriptors(u32 tcam_id, u32 group_id) {
    if (!find_group(tcam_id, group_id)) return {};
    const u32 protocols = logical_tcams[tcam_id].protocols;
    return std::span(classification_table)
        .subspan(first_descriptor(tcam_id) + group_id * protocols, protocols);
}

bool write_line(u32 tcam_id, u32 group_id, u32 lines_in_group, u32 start_line_num, u32 vmr_length,
                std::span<const superkey_vmr_t> vmr) {
    group_info_t* group = find_group(tcam_id, group_id);
    if (!group || lines_in_group > max_lines_in_group) return false;
    std::vector<superkey_vmr_t>& lines = group->vmr;
    // In 64 bits the sum cannot wrap; in 32 bits, start 0xffffffff with length 1 would end at 0
    // and pass the range tests.
    const u64 start = start_line_num, end = start + vmr_length;

    if (lines_in_group == 0) {
        // Assigning a new vector gives the memory back, which `clear()` would not.
        lines = std::vector<superkey_vmr_t>();
    } else if (lines_in_group < lines.size()) {
        if (end >= lines.size()) return false;
        if (end > start) std::copy(lines.begin() + end, lines.end(), lines.begin() + start);
    } else {
        if (start > lines.size() || end > lines_in_group || vmr.size() < vmr_length) return false;
        if (lines_in_group > lines.size()) lines.insert(lines.begin() + start, vmr_length, {});
        std::copy_n(vmr.begin(), vmr_length, lines.begin() + start);
    }
    lines.resize(lines_in_group);
    return true;
}

std::optional<tcam_lines> read_line(u32 tcam_id, u32 group_id, u32 start_line_num, u32 vmr_length,
                                    size_t vmr_buffer_size) {
    const group_info_t* group = find_group(tcam_id, group_id);
    if (!group) return std::nullopt;
    // A start beyond the end is clamped, since `subspan` must not be given one; the caller then
    // gets no lines but still the group's count.
    const auto rest = std::span(group->vmr).subspan(std::min<size_t>(start_line_num, group->vmr.size()));
    const size_t count =
        std::min({rest.size(), size_t{vmr_length}, vmr_buffer_size / sizeof(superkey_vmr_t)});
    return tcam_lines{u32(group->vmr.size()), rest.first(count)};
}

bool compile_group(u32 tcam_id, u32 group_id) {
    group_info_t* group = find_group(tcam_id, group_id);
    if (!group) return false;
    const auto id = logical_tcam_id_e(tcam_id);
    auto results = take_results(id, group->vmr);
    if (!results) return false;

    // The new results and the key summary must be in the group before `compile_tables`, which
    // reads both. The old tables stay alive in a local until the function returns, after the
    // workers have moved on.
    const std::vector<u32> old_results = std::exchange(group->tcam_result_indexes, std::move(*results));
    group->key_summary = summarize_keys(id, group->vmr);
    const std::vector<compiled_table> old_tables =
        std::exchange(group->tables, compile_tables(id, group_id, *group));
    publish(group->tables, group_descriptors(id, group_id));

    // Only now can no worker be using the old tables or the old results.
    for (const compiled_table& table : old_tables) num_cut_acls -= table.entry.cut_data.block_length != 0;
    std::ranges::copy(old_results, std::back_inserter(tcam_database[id].tcam_result_ids));
    return true;
}

bool plat_simple_qos_info(u16 qos_id) {
    // One protocol is enough to ask, because a simple table is published to all of them.
    const classification_entry_t& entry = classification_entry<TCAM_ID_QOS>(qos_id, TCAM_PROTO_IPV4);
    return entry.is_simple() && entry.format() != SCE_COS;
}

}  // namespace fwd
