#include "lookup/hash/heap.h"

#include <algorithm>

namespace fwd {

std::optional<memaddr_t> dpa_dyn_region_info_t::allocate(dpa_dyn_hash_table_info_t& table) {
    const u32 units = table.entry_size, places = size / units;
    if (size - allocated_aunits < units) return std::nullopt;

    for (u32 tried = 0, index = table.next_index_hint; tried < places; tried++, index++) {
        if (index >= places) index = 0;
        const auto first = alloc_bitmask.begin() + index * units;
        if (std::count(first, first + units, true) != 0) continue;

        std::fill_n(first, units, true);
        const bool at_end = (index + 1) * units >= size;
        immediate_recycle |= at_end;
        table.next_index_hint = at_end ? 0 : index + 1;
        table.allocated_entries++;
        table.total_allocs++;
        allocated_entries++;
        allocated_aunits += units;
        return base_mmap + hash_heap_unit * index * units;
    }
    return std::nullopt;
}

bool dpa_dyn_region_info_t::free(dpa_dyn_hash_table_info_t& table, memaddr_t entry_addr) {
    const u32 units = table.entry_size, index = index_of(table, entry_addr);
    if (index >= size / units) return false;
    const auto first = alloc_bitmask.begin() + index * units;
    if (std::count(first, first + units, false) != 0) return false;

    std::fill_n(first, units, false);
    if (immediate_recycle) table.next_index_hint = index;
    table.allocated_entries--;
    table.total_frees++;
    allocated_entries--;
    allocated_aunits -= units;
    return true;
}

}  // namespace fwd
