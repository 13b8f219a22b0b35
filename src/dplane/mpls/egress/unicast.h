// The ways into MPLS egress for a packet with one receiver.
#pragma once

#include "npu/env.h"

namespace fwd {

// For the labels behind a unicast fabric header, and behind one that names the next hop. Both run the tail
// work. The first also serves the further pass of a packet that is routed into a bridge domain.
void mpls_egr(env_t env, bool add_timestamp = false);
void mpls_nhindex_egr(env_t env);

// For the stack of a tunnel's transport path, which lies behind the fabric header with `length` bytes from
// `top` on. The members are chosen by `l3_raw_hash`, and the packet never leaves without a label. Tail
// processing is the caller's.
void mpls_egr_gre_over_mpls(env_t env, mpls_hdr_st& top, u32 length);

}  // namespace fwd
