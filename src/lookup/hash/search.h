// The exact-match search, for every hash table and any thread.
//
//     if (const auto* result = hash_find<IFH2UIDB_STR>(key)) ...
//
// With other work to do meanwhile, or a chain to change afterwards, take it in steps:
//
//     auto search = hash_search_part_1<L2_SMAC_STR>(key);        // the bucket is on its way
//     hash_search_part_2<L2_SMAC_STR>(search);                   // so is the entry (this step is optional)
//     auto* result = hash_search_part_3<L2_SMAC_STR>(search, key);
//
// A search may miss an entry that a writer is just moving, but never accepts a wrong one.
#pragma once

#include <algorithm>

#include "lookup/hash/bucket.h"
#include "tables/key_hash.h"
#include "tables/table.h"

namespace fwd {

// Where a search stands. At its end, that is what a change of the chain needs to know (chain.h).
struct hash_manage_context_st {
    memaddr_t bucket_addr;  // at first the collision bucket; then the node of the match, or the last node
    memaddr_t prev_bucket_addr;  // the node before that one, or 0
    memaddr_t entry_addr;        // of the match; 0 is an address like any other
    u8 bucket_hash_value;        // the key's tag
    u8 bucket_entry_index;       // the slot of the match
    bool is_match;
};

FWD_INLINE hash_manage_context_st hash_search_start(const hash_infra& infra, u32 hash) {
    return {.bucket_addr = infra.bucket_addr(hash % infra.bucket_count), .bucket_hash_value = u8(hash >> 24)};
}

FWD_INLINE bool slot_has_tag(const hash_search_bucket_st& bucket, unsigned slot, u8 tag) {
    return bucket[bucket_f::bucket_hash_value[slot]] == tag && slot < bucket[bucket_f::bucket_entry_count];
}

// An entry begins with its table's id, because tables share buckets, and goes on with its key.
FWD_INLINE bool hash_entry_has_key(memaddr_t entry_addr, u8 hash_tbl_id, bytes_view key) {
    const u8* entry = hash_memory<u8>(entry_addr, 1 + key.size());
    return entry && entry[0] == hash_tbl_id && std::memcmp(entry + 1, key.data(), key.size()) == 0;
}

// Walks the chain from where the context stands. `visit` sees each node before its slots are tried.
FWD_INLINE bool hash_walk(hash_manage_context_st& search, auto has_key, auto visit) {
    for (u32 nodes = 0; nodes <= max_chain_nodes; ++nodes) {
        const hash_search_bucket_st bucket = read_bucket_node(search.bucket_addr);
        visit(bucket);
#pragma GCC unroll 3
        for (unsigned slot = 0; slot < bucket_slots; slot++) {
            const memaddr_t entry_addr = bucket[bucket_f::hash_entry_addr[slot]];
            if (!slot_has_tag(bucket, slot, search.bucket_hash_value)) continue;
            if (!has_key(entry_addr)) continue;
            search.entry_addr = entry_addr;
            search.bucket_entry_index = slot;
            return search.is_match = true;
        }
        if (!bucket[bucket_f::bucket_chained]) [[likely]]
            return search.is_match = false;
        search.prev_bucket_addr = search.bucket_addr;
        search.bucket_addr = bucket[bucket_f::chained_bucket_addr];
    }
    return search.is_match = false;
}

FWD_INLINE bool hash_search(hash_manage_context_st& search, u8 hash_tbl_id, bytes_view key, auto visit) {
    return hash_walk(
        search, [&](memaddr_t at) { return hash_entry_has_key(at, hash_tbl_id, key); }, visit);
}

FWD_INLINE bool hash_search(hash_manage_context_st& search, u8 hash_tbl_id, bytes_view key) {
    return hash_search(search, hash_tbl_id, key, [](const hash_search_bucket_st&) {});
}

// The hash that places the key in its table.
template <str_numbers_en Table>
FWD_INLINE u32 hash_of_key(const key_of<Table>& key) {
    constexpr table_row row = catalogue[Table];
    u8 hashed[std::max<size_t>(sizeof key, hash_key_length(row.hash.hash_fn_type))] = {};
    std::memcpy(hashed, &key, sizeof key);
    return generic_hash_func(row.hash.hash_fn_type, hashed);
}

// Begins a search for a key of that hash, whose bucket a pre-lookup has already asked for.
template <str_numbers_en Table>
FWD_INLINE hash_manage_context_st hash_search_at(u32 hash) {
    return hash_search_start(hash_infra_of(catalogue[Table]), hash);
}

template <str_numbers_en Table>
FWD_INLINE hash_manage_context_st hash_search_part_1(const key_of<Table>& key) {
    const auto search = hash_search_at<Table>(hash_of_key<Table>(key));
    __builtin_prefetch(hash_memory<u8>(search.bucket_addr));
    return search;
}

// Asks for all of the entry, which may straddle two cache lines. The answer is the entry of the first of the
// node's first two slots whose tag is the key's, or 0 if neither is: only ever a guess, whose key is still
// to be compared.
template <str_numbers_en Table>
FWD_INLINE memaddr_t hash_search_part_2(const hash_manage_context_st& search) {
    // Without a matching tag, the last word is the best guess: in a chained node it leads on.
    // The slots are named one by one: as a loop over both, the node went through the stack, a slot a turn.
    const hash_search_bucket_st bucket = read_bucket_node(search.bucket_addr);
    const u8 tag = search.bucket_hash_value;
    memaddr_t tagged =
        bucket[bucket_f::bucket_hash_value[1]] == tag ? bucket[bucket_f::hash_entry_addr[1]] : 0;
    if (bucket[bucket_f::bucket_hash_value[0]] == tag) tagged = bucket[bucket_f::hash_entry_addr[0]];
    const memaddr_t likely = tagged ? tagged : bucket[bucket_f::chained_bucket_addr];
    if (const u8* const entry = hash_memory<u8>(likely, catalogue[Table].entry_size)) {
        __builtin_prefetch(entry);
        __builtin_prefetch(entry + catalogue[Table].entry_size - 1);
    }
    return tagged;
}

// The result in table memory, or null.
template <str_numbers_en Table>
FWD_INLINE entry_of<Table>* hash_search_part_3(hash_manage_context_st& search, const key_of<Table>& key) {
    constexpr table_row row = catalogue[Table];
    static_assert(row.struct_type == HASH && sizeof key >= row.key_size);
    if (!hash_search(search, row.hash.id, bytes_of(key).first(row.key_size))) return nullptr;
    return hash_memory<entry_of<Table>>(search.entry_addr + row.hash.phys_result_offset);
}

template <str_numbers_en Table>
FWD_INLINE const entry_of<Table>* hash_find(const key_of<Table>& key) {
    auto search = hash_search_part_1<Table>(key);
    return hash_search_part_3<Table>(search, key);
}

// For a table that is known only at run time. `key` has no id byte, and is cut or zero-extended to the
// table's key size. Under the hash debug flag the steps are logged.
hash_manage_context_st hash_lookup(const table_row& table, bytes_view key);

}  // namespace fwd
