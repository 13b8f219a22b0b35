// The classification step, which access lists, QoS and policy routing share. It is cut into stages for
// successive call points, so that the pipeline has other work while a stage's memory is on its way:
//
//   1. a key (keys.h) is searched in the interface's TCAM group, and the line's index is kept;
//   2. a miss is counted, after which the feature leaves the packet alone;
//   3. the line's result says what to do, but serves every interface: the search starts for the class
//      entry, which has this interface's counters, policers and queue for it;
//   4, 5. that search ends, and the feature acts.
//
// Results and entries are read in place. They change only while the workers wait at their barrier.
#pragma once

#include "lookup/hash/search.h"
#include "lookup/tcam/classify.h"
#include "npu/env.h"

namespace fwd {

FWD_INLINE void keep_match(classification_st& step, u32 match) {
    step.match = match;
    __builtin_prefetch(tcam_result_bytes(match).data());
}

template <str_numbers_en Table>
FWD_INLINE void start_class_search(classification_st& step, const key_of<Table>& key) {
    const hash_manage_context_st search = hash_search_part_1<Table>(key);
    step.class_key = std::bit_cast<decltype(step.class_key)>(key);
    step.bucket_addr = search.bucket_addr;
    step.bucket_hash_value = search.bucket_hash_value;
}

// Null if the class has no entry for the interface.
template <str_numbers_en Table>
FWD_INLINE const entry_of<Table>* finish_class_search(const classification_st& step) {
    hash_manage_context_st search{.bucket_addr = step.bucket_addr,
                                  .bucket_hash_value = step.bucket_hash_value};
    return hash_search_part_3<Table>(search, key_of<Table>::at(step.class_key.data()));
}

}  // namespace fwd
