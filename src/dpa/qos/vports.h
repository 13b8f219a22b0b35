// Which vports each instance dequeues from. A vport joins the set of its port's instance when it is
// configured. Once removed it may still hold packets, so it leaves only when ten seconds have passed
// without any removal, and not at all if it is configured again before then.
#pragma once

#include "base/types.h"

namespace fwd {

// Both under the barrier.
void dpa_map_vport(u8 vport, u8 port);
void dpa_unmap_vport(u8 vport);

}  // namespace fwd
