// The way of a recycled copy back to the kind of replication that made it.
#pragma once

#include "npu/env.h"

namespace fwd {

// The packet starts with the recycle header of RF_REPNODE. It is left kept, for the caller to end.
void process_recycle_replication_node(env_t env);

}  // namespace fwd
