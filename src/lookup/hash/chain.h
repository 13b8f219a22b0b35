// Changing a bucket chain while others search it, for the agent and the data plane alike.
//
// Each change takes the context of a finished search for the same key. From that search to the end of the
// change the caller must be the chain's only writer. `bucket_index_q` is the queue of free chained nodes.
#pragma once

#include "lookup/hash/search.h"

namespace fwd {

struct hash_insert_outcome {
    bool inserted;         // false: a node was needed and there is none; nothing has changed
    memaddr_t taken_node;  // or 0
};

// After a miss. The entry must be complete.
[[nodiscard]] hash_insert_outcome hash_insert(const hash_manage_context_st& search,
                                              memaddr_t new_hash_entry_addr, memaddr_t bucket_index_q);

struct hash_delete_outcome {
    memaddr_t entry_addr;     // for the caller to free
    memaddr_t released_node;  // or 0, if the chain is as long as before
};

// After a match. It reads only the context's two node addresses and its slot.
hash_delete_outcome hash_delete(const hash_manage_context_st& search, memaddr_t bucket_index_q);

// After a match. Returns the entry that was there.
memaddr_t hash_replace(const hash_manage_context_st& search, memaddr_t new_entry_addr);

}  // namespace fwd
