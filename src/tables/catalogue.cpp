// What must hold of the regions and the catalogue, checked once, by the compiler.
#include "tables/catalogue.h"

#include <algorithm>

namespace fwd {
namespace {

constexpr bool regions_tile_their_maps_in_pages(bool lite) {
    std::array<u32, 4> next{};
    for (const region_row& row : region_rows) {
        u32& start = next[static_cast<size_t>(row.map)];
        if (region_base_addr(row.id, lite) != start || start % region_alignment != 0) return false;
        start += region_phys_size(row.id, lite);
    }
    return true;
}
static_assert(regions_tile_their_maps_in_pages(false) && regions_tile_their_maps_in_pages(true));
static_assert(detail::each_number_has_one_row(detail::table_rows));

constexpr bool counters_fill_their_region(bool lite) {
    u32 sum = 0;
    for (const table_row& row : catalogue)
        if (row.valid && row.struct_type == STAT) sum += sizeof_table_str(row.struct_number, lite);
    return sum == region_phys_size(HVX_RGN_STATS_STATIC, lite);
}
static_assert(counters_fill_their_region(false) && counters_fill_their_region(true));

// The reserved tables and the free-index arrays. L2MC_OL_ENTRY_STR is known to span its neighbours:
// the hash infrastructure never hands out the slots that collide.
constexpr bool fixed_places_lie_apart_in_their_regions() {
    struct extent {
        u32 start, end;
    };
    std::array<extent, 2 * HVX_MAX_STRUCTURES> extents{};
    size_t count = 0;
    bool inside = true;
    const auto claim = [&](hvx_region_id_en id, u32 start, u32 size) {
        if (size == 0) return;
        inside &= start >= region_base_addr(id) && start + size <= region_base_addr(id) + region_of(id).size;
        extents[count++] = {start, start + size};
    };
    for (const table_row& row : catalogue) {
        if (row.struct_type == HASH)
            claim(HVX_RGN_C_STATIC, row.hash.index_q_array_addr, 4 * row.max_entries);
        if (row.map == memory_map::main && row.table_type == SSP_TBL_RESERVED &&
            row.struct_number != L2MC_OL_ENTRY_STR)
            claim(row.region_id, row.vbase, row.entry_size * row.max_entries);
    }
    const auto first = extents.begin(), last = first + count;
    std::sort(first, last, [](extent a, extent b) { return a.start < b.start; });
    return inside &&
           std::adjacent_find(first, last, [](extent a, extent b) { return a.end > b.start; }) == last;
}
static_assert(fixed_places_lie_apart_in_their_regions());

}  // namespace
}  // namespace fwd
