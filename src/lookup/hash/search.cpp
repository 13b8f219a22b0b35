/*
 * Runs the exact-match search for a table given by its catalogue row, with the same hash, walk and
 * key compare as the typed searches, and logs the nodes it visits when hash debugging is on.
 */
#include "lookup/hash/search.h"

#include "base/log.h"

namespace fwd {

static constexpr size_t max_key_bytes = 63;

hash_manage_context_st hash_lookup(const table_row& table, bytes_view key) {
    constexpr auto area = debug_area::hash;
    const size_t key_size = std::min<size_t>(table.key_size, max_key_bytes);
    // The hash function may read past the key's own bytes, so the rest must be zero, as in
    // hash_of_key. A 4-byte `key` for a 6-byte table is hashed and compared with two zeros behind
    // it.
    u8 padded[max_key_bytes] = {};
    std::copy_n(key.begin(), std::min(key.size(), key_size), padded);

    const hash_infra& infra = hash_infra_of(table);
    const u32 hash = generic_hash_func(table.hash.hash_fn_type, padded);
    log_debug(area, "table_id:{} hash_value:{:#x} Col Bucket Idx: {:08}\n", u32{table.struct_number}, hash,
              hash % infra.bucket_count);

    auto search = hash_search_start(infra, hash);
    // Holds `search` by reference: hash_walk calls this once per node, when bucket_addr already
    // names that node.
    const auto log_node = [&](const hash_search_bucket_st& bucket) {
        if (!debug_on(area)) return;
        if (search.prev_bucket_addr)
            log_debug(area, "read chained bucket,  bucket_index: {:#x} \n", search.bucket_addr);
        log_debug(area, "bucket entry count: {:#x} \n", bucket[bucket_f::bucket_entry_count]);
        for (unsigned slot = 0; slot < bucket_slots; slot++)
            if (slot_has_tag(bucket, slot, search.bucket_hash_value))
                log_debug(area, "bucket has value match {:#x} \n", search.bucket_hash_value);
    };
    if (hash_search(search, table.hash.id, {padded, key_size}, log_node))
        log_debug(area, "match found !! bucket_index: {:#x} \n", search.bucket_addr);
    else
        log_debug(area, "No match found ! current bucket index {:#x}\n", search.bucket_addr);
    return search;
}

}  // namespace fwd
