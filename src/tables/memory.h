// Table memory: the two maps, and the only way from an index or an offset to an entry.
//
// Indexes come from other tables and from messages, so every access is checked against the table's
// bound. For a table of constant size indexed by a narrow enough field, the check compiles away.
#pragma once

#include "tables/catalogue.h"
#include "tables/table.h"

namespace fwd {

struct table_memory_t {
    bytes_span mmap_memory;
    bytes_span mmap_memory_24b;
    bool lite = false;

    FWD_INLINE bytes_span of(memory_map map) const {
        return map == memory_map::main    ? mmap_memory
               : map == memory_map::bit24 ? mmap_memory_24b
                                          : bytes_span{};
    }
};

// Set once at start-up, to zeroed blocks of get_ucode_mem_size and get_ucode_24bit_reg_size bytes.
inline table_memory_t table_memory;

constexpr u32 get_ucode_mem_size(bool lite) { return memory_map_size(memory_map::main, lite); }
constexpr u32 get_ucode_24bit_reg_size(bool lite) { return memory_map_size(memory_map::bit24, lite); }

// `size` bytes at an offset into a map; empty unless all of them lie within it.
FWD_INLINE bytes_span table_bytes(memory_map map, u64 address, u64 size) {
    const bytes_span all = table_memory.of(map);
    return address <= all.size() && size <= all.size() - address ? all.subspan(address, size) : bytes_span{};
}

inline bytes_span region_to_mmap_ptr(hvx_region_id_en region, u64 address, u64 size) {
    return table_bytes(region_of(region).map, address, size);
}

// The bytes of a direct table's entry, for a table known only at run time; empty if there is none.
inline bytes_span table_entry_bytes(u32 number, u32 index) {
    const table_row& row = table_of(number);
    if (row.entry_size == 0 || index >= table_index_bound(number, table_memory.lite)) return {};
    return table_bytes(row.map, convert_index_to_ptr(number, index), row.entry_size);
}

// A direct table's entry in place; null if the table has no such index.
template <str_numbers_en Table, class Entry = entry_of<Table>>
FWD_INLINE Entry* table_entry(u32 index) {
    constexpr table_row row = catalogue[Table];
    static_assert(sizeof(Entry) <= row.entry_size);
    constexpr u32 bound = table_index_bound(Table, false), lite_bound = table_index_bound(Table, true);
    if (index >= lite_bound && (index >= bound || table_memory.lite)) [[unlikely]]
        return nullptr;
    u8* const place = table_memory.of(row.map).data() + row.vbase + size_t{index} * row.entry_size;
    if (!place) __builtin_unreachable();  // lets the caller's test merge with the one above
    return reinterpret_cast<Entry*>(place);
}

// The same, to read: what a check takes (npu/env_view.h), which writes no table.
template <str_numbers_en Table, class Entry = entry_of<Table>>
FWD_INLINE const Entry* table_entry_view(u32 index) {
    return table_entry<Table, Entry>(index);
}

// Takes a working copy of an entry. If the table has no such index, the copy is zeroed and the answer is
// false.
template <str_numbers_en Table>
FWD_INLINE bool read_entry(u32 index, entry_of<Table>& copy) {
    const auto* const entry = table_entry<Table>(index);
    if (entry) [[likely]]
        copy = *entry;
    else
        copy = {};
    return entry;
}

// An entry of a packet's state, read where it lies in table memory. Where the table has no such index it
// reads as a zeroed entry, as a working copy would. A step that builds an entry, or changes one for this
// packet only, assigns or sets it, and the entry is then a private copy kept here; the table is never
// written through it. Where a later step may read another entry in its place, hold the `entry_ref`, not
// the entry it reads.
template <class Entry>
class entry_ref {
public:
    static inline const Entry zeroed{};

    entry_ref() = default;
    // A copy of a private copy is private to the copy.
    entry_ref(const entry_ref& other) : at_(other.owns() ? &own_ : other.at_), own_(other.own_) {}
    FWD_INLINE entry_ref& operator=(const entry_ref& other) {
        if (this != &other) {
            own_ = other.own_;
            at_ = other.owns() ? &own_ : other.at_;
        }
        return *this;
    }

    FWD_INLINE const Entry& operator*() const { return *at_; }
    FWD_INLINE const Entry* operator->() const { return at_; }
    FWD_INLINE operator const Entry&() const { return *at_; }  // NOLINT(google-explicit-constructor)
    FWD_INLINE decltype(auto) operator[](auto field) const { return (*at_)[field]; }

    // The entry in place; null for an index beyond its table.
    FWD_INLINE void point_to(const Entry* entry) { at_ = entry ? entry : &zeroed; }
    // An entry known to be there.
    FWD_INLINE void point_to(const Entry& entry) { at_ = &entry; }

    // A private copy.
    FWD_INLINE entry_ref& operator=(const Entry& value) {
        own_ = value;
        at_ = &own_;
        return *this;
    }
    FWD_INLINE entry_ref& set(auto field, const auto& value) {
        if (at_ != &own_) *this = *at_;
        own_.set(field, value);
        return *this;
    }

private:
    bool owns() const { return at_ == &own_; }

    const Entry* at_ = &zeroed;
    Entry own_{};
};

// Points `place` at an entry. If the table has no such index, it reads as zeroed and the answer is false.
template <str_numbers_en Table>
FWD_INLINE bool read_entry(u32 index, entry_ref<entry_of<Table>>& place) {
    const auto* const entry = table_entry<Table>(index);
    place.point_to(entry);
    return entry;
}

template <str_numbers_en Table>
FWD_INLINE void prefetch_entry(u32 index) {
    if (const u8* const entry = table_entry<Table, u8>(index)) __builtin_prefetch(entry);
}

}  // namespace fwd
