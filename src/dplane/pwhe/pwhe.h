// Pseudowire head-end: a pseudowire ends on an interface of the router, which may be routed, cross-connected
// or a bridge port. MPLS disposition finds that interface (mpls/ingress/head_end.cpp); a further pass then
// receives the inner packet there.
#pragma once

#include "npu/env.h"

namespace fwd {

// The tail step takes off the `l2_hdr_len` bytes in front of the inner packet.
void pwhe_decap_ing_tail_processing(env_t env);
void pwhe_decap_second_pass(env_t env);

// Sends the labelled packet behind the unicast fabric header by `tx_adj`.
void pwhe_encap_second_pass(env_t env);

}  // namespace fwd
