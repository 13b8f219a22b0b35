#include "tables/mapping.h"

#include <algorithm>

#include "tables/catalogue.h"
#include "tables/families.h"

namespace fwd {
namespace {

// The tables that bind no records: counters, and the prefix tables that are not in use.
// clang-format off
constexpr mapping_row unbound_mappings[] = {
    {HVY_TID_STATS_STATIC,       STATS_STATIC_STR,        4, 4,  31,   8,  8, 253},
    {HVY_TID_STATS_DYNAMIC_POOL, DYN_STATS_STR,          16, 4, 254,  16, 16, 255},
    {HVY_TID_PLU_IPV4_LEAF,      PLU_IPV4_LEAF_STR,       8, 0, 258, 124, 32, 259},
    {HVY_TID_PLU_IPV6_LEAF,      PLU_IPV6_LEAF_STR,      20, 0, 260, 124, 32, 261},
    {HVY_TID_PLU_IPV6_LL_LEAF,   PLU_IPV6_LL_LEAF_STR,   20, 0, 262, 124, 32, 263},
    {HVY_TID_PLU_IPM4_SG,        PLU_IPM4_SG_STR,        12, 0, 264,  84, 32, 265},
    {HVY_TID_PLU_IPM6_SG,        PLU_IPM6_SG_STR,        34, 0, 266,  84, 32, 267},
    {HVY_TID_PLU_L2M4_SG,        PLU_L2M4_SG_STR,        40, 0, 268,  92, 32, 269},
    {HVY_TID_PLU_L2M6_SG,        PLU_L2M6_SG_STR,        40, 0, 270,  92, 32, 271},
    {HVY_TID_FLOW_INDEX_Q_ARRAY, FLOW_INDEX_Q_ARRAY_STR,  4, 4,  31,   4,  4, 298},
};
// clang-format on

#define FAMILY(family) family##_mappings,
constexpr std::span<const mapping_row> families[] = {FWD_TABLE_FAMILIES(FAMILY) unbound_mappings};
#undef FAMILY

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
            all[at] = row;
        }
    return all;
}();
static_assert(std::ranges::is_sorted(rows, {}, &mapping_row::tid));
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
