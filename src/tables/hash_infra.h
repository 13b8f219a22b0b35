// What all hash tables share: the buckets, and the queues of free indexes.
#pragma once

#include "tables/table.h"

namespace fwd {

// Up to three entries, or two and the address of the next bucket. A tag is the top byte of the key's hash.
struct hash_search_bucket_st : record<hash_search_bucket_st, 16> {
    ARRAY(hash_entry_addr, 0, 0, 32, 3);
    FIELD(chained_bucket_addr, 8, 0, 32);
    FIELD(bucket_entry_count, 12, 0, 2);
    FIELD(bucket_chained, 12, 2, 1);
    FIELD(entry_swap_bitmap, 12, 3, 3);
    ARRAY(bucket_hash_value, 13, 0, 8, 3);
};

// A ring of 32-bit values, which lies at `index_array`.
struct q_index_q_st : record<q_index_q_st, 32> {
    FIELD(index_array, 0, 0, 32);
    FIELD(index_array_size, 4, 0, 32);
    FIELD(free_count, 16, 0, 32);
    FIELD(push_index, 20, 0, 32);
    FIELD(pop_index, 24, 0, 32);
    FIELD(oor_status, 28, 0, 8);
};

template <>
struct table<HASH_BUCKET_STR> {
    using entry = hash_search_bucket_st;
};
template <>
struct table<HASH_HOST_BUCKET_STR> : table<HASH_BUCKET_STR> {};
template <>
struct table<INDEX_Q_STR> {
    using entry = q_index_q_st;
};

}  // namespace fwd
