// The translator of the key of a multicast route's set of interfaces, which the sets of bidirectional
// routes (of ipmc/) share with those of the routes that skip the check.
#pragma once

#include "tables/rpf/logical.h"
#include "tables/rpf/physical.h"
#include "tables/translate/frame.h"

namespace fwd {

trans_layer_rc hvx_xlate_ipm4_nrpf_key(const ipmc_nrpf_key_t& in, ipmc_nrpf_key_st& out);

}  // namespace fwd
