// The segment-routing demand matrix: traffic that enters the domain on an external interface is counted
// for its labelled next hop, without the labels that only take it there. Both steps follow the chain.
#pragma once

#include "npu/env.h"

namespace fwd {

// The pair that a next hop's label statistics give to the matrix, behind the label's own.
inline constexpr u32 demand_matrix_pair = 1;

void ip_ing_sr_demand_matrix(env_t env, u32 ip_length);
void mpls_ing_sr_demand_matrix(env_t env);

}  // namespace fwd
