// In-band messages: small jobs that the control plane sends inside an injected packet, to be done on a
// worker under the data plane's own locks. Each message writes or updates table memory, links or unlinks
// an entry of a hash table that the control plane manages, or drives a hardware BFD session. Nothing is
// answered; failures show only in the counters.
#pragma once

#include "lookup/hash/search.h"
#include "npu/env.h"
#include "wire/oam.h"

namespace fwd {

// The complement of the folded sum of a message's 16-bit words: 0 for a sound message.
u16 npu_msg_calculate_checksum(bytes_view message);

// Does a whole type-3 request: the body of a message behind its header.
void process_hash_host_update(env_t env, const hash_host_update_request_st& request);

// The insert of such a request, after the search for its key, whose bucket is locked.
func_rc_e process_hash_host_insert(env_t env, const hash_host_update_request_st& request,
                                   hash_manage_context_st& hash_context, bool hash_found);

}  // namespace fwd
