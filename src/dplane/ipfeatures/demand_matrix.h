// The segment-routing demand matrix: traffic that enters the domain on an external interface is counted
// for its labelled next hop, without the labels that only take it there. Both steps follow the chain.
#pragma once

#include "npu/env.h"

namespace fwd {

void ip_ing_sr_demand_matrix(env_t env, u32 ip_length);
void mpls_ing_sr_demand_matrix(env_t env);

}  // namespace fwd
