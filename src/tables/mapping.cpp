#include "tables/mapping.h"

#include <algorithm>

#include "tables/catalogue.h"
#include "tables/families.h"

namespace fwd {
namespace {

// The counters bind no records.
constexpr mapping_row unbound_mappings[] = {
    unbound<HVY_TID_STATS_STATIC, STATS_STATIC_STR>(31, 253),
    unbound<HVY_TID_STATS_DYNAMIC_POOL, DYN_STATS_STR>(254, 255),
};

#define FAMILY(family) family##_mappings,
constexpr std::span<const mapping_row> families[] = {FWD_TABLE_FAMILIES(FAMILY) unbound_mappings};
#undef FAMILY

// The sizes that a row takes from its table's row in the catalogue.
constexpr mapping_row completed(mapping_row row) {
    const table_row& table = catalogue[row.number];
    switch (row.sizes) {
    case mapping_sizes::of_table:
        row.logical_key = table.logical_key_size;
        row.logical_result = table.logical_result_size;
        row.physical_result = table.result_size;
        [[fallthrough]];
    case mapping_sizes::index_of_table: row.physical_key = table.key_size; break;
    default: break;
    }
    return row;
}

// Each form of row is that of its table's kind, and a word index is wider than the table's. A table that
// binds no records has all its sizes in its own row, whatever its kind.
constexpr bool fits_its_table(const mapping_row& row) {
    const table_row& table = catalogue[row.number];
    switch (row.sizes) {
    case mapping_sizes::own: return table.struct_type == TCAM || table.struct_type == HASH;
    case mapping_sizes::word_index: return table.struct_type == TABLE && table.key_size < row.physical_key;
    case mapping_sizes::of_table: return true;
    default: return table.struct_type != TCAM && table.struct_type != HASH;
    }
}

// By control-plane table; the rows of one table keep the order that their family gives them.
constexpr auto rows = [] {
    constexpr size_t count = [] {
        size_t sum = 0;
        for (const auto family : families) sum += family.size();
        return sum;
    }();
    std::array<mapping_row, count> all{};
    size_t filled = 0;
    for (const auto family : families)
        for (const mapping_row& row : family) {
            size_t at = filled++;
            for (; at > 0 && all[at - 1].tid > row.tid; --at) all[at] = all[at - 1];
            all[at] = completed(row);
        }
    return all;
}();
static_assert(std::ranges::is_sorted(rows, {}, &mapping_row::tid));
static_assert(std::ranges::all_of(rows, fits_its_table));
static_assert(std::ranges::all_of(rows, [](const mapping_row& row) {
    return row.physical_result <= catalogue[row.number].result_size;
}));

constexpr hvx_data_entry_type_e data_type_of(str_type_en kind) {
    switch (kind) {
    case TCAM: return HVX_DATA_ENTRY_TYPE_TCAM;
    case STAT: return HVX_DATA_ENTRY_TYPE_STAT;
    case HASH: return HVX_DATA_ENTRY_TYPE_HASH;
    case PLU: return HVX_DATA_ENTRY_TYPE_PLU;
    default: return HVX_DATA_ENTRY_TYPE_TABLE;
    }
}

constexpr auto infos = [] {
    std::array<hvx_l2p_mapping_info_t, std::size(rows)> all{};
    std::ranges::transform(rows, all.begin(), [](const mapping_row& row) {
        const table_row& target = catalogue[row.number];
        const int offset = target.struct_type == HASH ? int(target.hash.phys_result_offset) : -1;
        return hvx_l2p_mapping_info_t{{row.logical_key, row.physical_key, row.key_id},
                                      {row.logical_result, row.physical_result, row.result_id},
                                      {data_type_of(target.struct_type), row.hash_id, offset, row.number}};
    });
    return all;
}();

}  // namespace

constexpr std::array<hvx_l2p_mapping_table_t, HVY_TID_MAX> hvx_l2p_mapping_table = [] {
    std::array<hvx_l2p_mapping_table_t, HVY_TID_MAX> all;
    all.fill({});
    for (size_t i = 0; i < infos.size(); ++i) {
        hvx_l2p_mapping_table_t& so_far = all[rows[i].tid];
        so_far = {&infos[i - so_far.size()], so_far.size() + 1};
    }
    return all;
}();

hvy_tid_id_e hvy_tid_of(u32 number) {
    const auto* row = std::ranges::find(rows, number, &mapping_row::number);
    return row == std::end(rows) ? HVY_TID_MAX : row->tid;
}

std::string_view hvy_tid_name(u32 tid) {
#define NAME(name, value) \
    case name: return #name;
    switch (tid) {
        FWD_HVY_TIDS(NAME)
    default: return {};
    }
#undef NAME
}

}  // namespace fwd
