// Bucket chains in table memory. All tables that the agent manages share one array of collision buckets, and
// all that the data plane manages share another; a bucket that overflows is chained to further nodes.
//
// A chained node holds two entries and the next node's address. The last node of a chain holds two or
// three entries, a collision bucket without a chain none to three.
#pragma once

#include <algorithm>

#include "tables/hash_infra.h"
#include "tables/memory.h"

namespace fwd {

using bucket_f = hash_search_bucket_st;
inline constexpr unsigned bucket_slots = bucket_f::hash_entry_addr.count;

// An entry's table id and key, in front of its result.
inline constexpr size_t hash_key_block_size = 16;

// What lies at an address that a bucket or a queue has named; null unless all of it lies in the part of table
// memory that exists in every mode.
template <class T>
FWD_INLINE T* hash_memory(memaddr_t address, size_t length = sizeof(T)) {
    constexpr size_t size = get_ucode_mem_size(true);
    if (address + length > size || address % alignof(T) != 0) [[unlikely]]
        return nullptr;
    u8* const place = table_memory.mmap_memory.data() + address;
    if (!place) __builtin_unreachable();
    return reinterpret_cast<T*>(place);
}

// Readers take no lock. The second half of a node, which says what the first half means, is written last
// and read first: whoever sees a count or a chain address also sees all that was written before it.
struct bucket_halves {
    u64 first, second;
};

// A node that is not in table memory reads as empty, and takes no write.
FWD_INLINE hash_search_bucket_st read_bucket_node(memaddr_t node) {
    bucket_halves copy{};
    if (const auto* halves = hash_memory<bucket_halves>(node)) {
        copy.second = __atomic_load_n(&halves->second, __ATOMIC_ACQUIRE);
        copy.first = __atomic_load_n(&halves->first, __ATOMIC_ACQUIRE);
    }
    return load_le<hash_search_bucket_st>(&copy);
}

inline void write_bucket_node(memaddr_t node, const hash_search_bucket_st& bucket) {
    const auto copy = load_le<bucket_halves>(&bucket);
    if (auto* halves = hash_memory<bucket_halves>(node)) {
        __atomic_store_n(&halves->first, copy.first, __ATOMIC_RELEASE);
        __atomic_store_n(&halves->second, copy.second, __ATOMIC_RELEASE);
    }
}

// Where the buckets of one side lie, and the queue that its chained nodes come from.
struct hash_infra {
    memaddr_t buckets;
    u32 bucket_count;
    memaddr_t bucket_index_q;

    constexpr hash_infra(const table_row& collision, const table_row& chained)
        : buckets(collision.vbase),
          bucket_count(collision.max_entries),
          bucket_index_q(chained.hash.index_q_addr) {}

    constexpr memaddr_t bucket_addr(u32 number) const {
        return buckets + number * sizeof(hash_search_bucket_st);
    }
};

inline constexpr hash_infra host_hash_infra{catalogue[HASH_HOST_BUCKET_STR],
                                            catalogue[HASH_HOST_DYN_BUCKET_STR]};
inline constexpr hash_infra dplane_hash_infra{catalogue[HASH_BUCKET_STR], catalogue[HASH_DYN_BUCKET_STR]};

// No chain is longer than either side has nodes; a longer walk has met a loop that a broken write made.
inline constexpr u32 max_chain_nodes =
    std::max(catalogue[HASH_DYN_BUCKET_STR].max_entries, catalogue[HASH_HOST_DYN_BUCKET_STR].max_entries);

constexpr const hash_infra& hash_infra_of(const table_row& table) {
    return table.hash.dplane_managed ? dplane_hash_infra : host_hash_infra;
}

constexpr bool is_agent_managed_hash(const table_row& table) {
    return table.struct_type == HASH && !table.hash.dplane_managed;
}

}  // namespace fwd
