// Index queues: first-in, first-out rings of free table-memory addresses, themselves in table memory.
// A queue is named by its descriptor's address, the `index_q_addr` of its table. Any thread may use them.
//
// A queue with a delay holds back that many values, so that what a writer frees is not used again while
// a reader may still be looking at it.
#pragma once

#include "lookup/hash/bucket.h"

namespace fwd {

using queue_f = q_index_q_st;

constexpr memaddr_t index_q_addr_of(u8 hash_tbl_id) { return convert_index_to_ptr(INDEX_Q_STR, hash_tbl_id); }

inline q_index_q_st& index_q_at(memaddr_t q) {
    return *table_entry<INDEX_Q_STR>(u8(convert_ptr_to_index(INDEX_Q_STR, q)));
}

// The first `count` slots of the array hold values already. At least `delay` values must be in the queue
// before the first pop.
void q_index_q_init(memaddr_t q, memaddr_t index_array, u32 index_array_size, u32 count, u32 delay);

// The caller never pushes more values than the ring has slots. A queue that was never set up stays empty.
void q_index_q_push(memaddr_t q, u32 index);
// 0 if no value is available.
u32 q_index_q_pop(memaddr_t q);
// A push and a pop that no other thread can come between, so that there is always a value to return.
u32 q_index_q_exchange(memaddr_t q, u32 index);

}  // namespace fwd
