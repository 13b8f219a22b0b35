// Every row of the catalogue, of the mapping and of the resource model, held to one digest. They are the
// format of table memory and of what the control plane is told, so no change to how they are written may
// change a value. On a mismatch the test prints the rows, to be compared with those of an older build.
#include <span>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tables/catalogue.h"
#include "tables/mapping.h"
#include "tables/resources.h"

namespace fwd {
namespace {

template <class Record>
void append_bytes(std::string& out, const Record& record) {
    for (const auto byte : std::as_bytes(std::span(&record, 1)))
        fmt::format_to(std::back_inserter(out), " {:02x}", u8(byte));
    out += '\n';
}

std::string every_row() {
    std::string out;
    for (const table_row& row : catalogue) {
        const hash_row& hash = row.hash;
        fmt::format_to(
            std::back_inserter(out),
            "{} {} {} {} {} {} {} {} {} {} {} {} {:#x} {} {} {} {} {} | {} {} {} {} {:#x} {} {} {} {:#x}\n",
            u32(row.struct_number), row.name, int(row.struct_type), int(row.region_id),
            int(row.tbl_alloc_type), int(row.table_init), row.logical_key_size, row.key_size,
            row.logical_result_size, row.result_size, row.host_entry_size, row.max_entries, row.vbase,
            row.coherent_update, row.valid, int(row.table_type), int(row.map), row.entry_size,
            u32(hash.struct_number), hash.id, int(hash.hash_fn_type), hash.phys_result_offset,
            hash.index_q_array_addr, hash.dplane_managed, hash.host_rsvd_index, hash.q_delay,
            hash.index_q_addr);
    }
    for (u32 tid = 0; tid < HVY_TID_MAX; ++tid) {
        fmt::format_to(std::back_inserter(out), "{} {}\n", tid, hvy_tid_name(tid));
        for (const hvx_l2p_mapping_info_t& info : mappings_of(tid)) append_bytes(out, info);
    }
    for (u32 number = 0; number < HVX_MAX_STRUCTURES; ++number)
        fmt::format_to(std::back_inserter(out), "{} feeds {}\n", u32(hvy_tid_of(number)), number);
    for (const bool lite : {false, true}) {
        const resource_model& model = resources(lite);
        fmt::format_to(std::back_inserter(out), "{} pools\n", model.num_regions);
        for (const auto& pool : model.region) append_bytes(out, pool);
        for (const auto& tree : model.tree) append_bytes(out, tree);
        for (const auto& table : model.table) append_bytes(out, table);
    }
    return out;
}

u64 digest(std::string_view text) {
    u64 hash = 0xcbf29ce484222325;  // FNV-1a
    for (const char c : text) hash = (hash ^ u8(c)) * 0x100000001b3;
    return hash;
}

TEST(Layout, EveryRowKeepsItsValues) {
    const std::string rows = every_row();
    EXPECT_EQ(digest(rows), 0x635facc0fb8f751cULL) << rows;
}

}  // namespace
}  // namespace fwd
