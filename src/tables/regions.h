// The regions of table memory. Every process that addresses a table relies on this layout.
//
// Six regions tile the main map, and the 24-bit region is a map of its own. The statistics regions
// belong to neither: each thread has a private copy. Lite mode shrinks three regions at their ends and
// moves no table.
#pragma once

#include <string_view>

#include "base/types.h"
#include "tables/numbers.h"

namespace fwd {

using memaddr_t = u32;  // an offset into one of the memory maps

enum class memory_map : u8 { none, main, bit24, stats };

inline constexpr u32 region_alignment = 4096;

struct region_row {
    hvx_region_id_en id;
    std::string_view name;
    memory_map map;
    bool is_static;  // its tables have fixed places; otherwise it is a heap
    bool is_cached;
    u32 start, size, lite_size;
};

// clang-format off
#define ROW(id, map, ...) {id, #id, memory_map::map, __VA_ARGS__}
inline constexpr region_row region_rows[] = {
    //                               static cached start       size        lite size
    ROW(HVX_RGN_STATS_STATIC, stats, true,  false, 0,          0x4014000,  0x414000),
    ROW(HVX_RGN_STATS_DYN,    stats, false, false, 0x4014000,  0,          0),
    ROW(HVX_RGN_UC_HEAP_HASH, main,  false, false, 0,          0x1000000,  0x1000000),
    ROW(HVX_RGN_C_STATIC,     main,  true,  true,  0x1000000,  0x7c02000,  0x7c02000),
    ROW(HVX_RGN_C_HEAP,       main,  false, true,  0x8c02000,  0x3fe000,   0x3fe000),
    ROW(HVX_RGN_C_HEAP_HASH,  main,  false, true,  0x9000000,  0x800000,   0x800000),
    ROW(HVX_RGN_UC_STATIC,    main,  true,  false, 0x9800000,  0x911f000,  0x911f000),
    ROW(HVX_RGN_UC_HEAP,      main,  false, false, 0x1291f000, 0x6ee1000,  0x17e1000),
    ROW(HVX_RGN_24BIT,        bit24, false, true,  0,          0x10000000, 0x1000000),
};
#undef ROW
// clang-format on

// All zero, but for its id, for a region that has no memory.
constexpr region_row region_of(hvx_region_id_en id) {
    for (const region_row& row : region_rows)
        if (row.id == id) return row;
    return {id};
}

constexpr u32 region_phys_size(hvx_region_id_en id, bool lite) {
    return lite ? region_of(id).lite_size : region_of(id).size;
}

// The empty statistics heap is the one region that follows a shrinking one.
constexpr memaddr_t region_base_addr(hvx_region_id_en id, bool lite = false) {
    return id == HVX_RGN_STATS_DYN ? region_phys_size(HVX_RGN_STATS_STATIC, lite) : region_of(id).start;
}

constexpr u32 memory_map_size(memory_map map, bool lite) {
    u32 size = 0;
    for (const region_row& row : region_rows)
        if (row.map == map) size += lite ? row.lite_size : row.size;
    return size;
}

}  // namespace fwd
