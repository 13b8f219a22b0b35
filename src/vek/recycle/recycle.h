// A recycled copy's return to the egress stage.
#pragma once

#include "npu/recycle.h"

namespace fwd {

// Hands the copy to the feature that its recycle header names, which sends copies of it, and ends it.
void recycle_rx(env_t env);

}  // namespace fwd
