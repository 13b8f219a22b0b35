// Deleting subports. Configuration only marks a subport; when the scheduler next serves it, its
// packets move to the garbage queue, and a slow sweep clears the mark of those that have emptied.
// So only the thread that steps an instance ever handles its buds.
#pragma once

#include <vector>

#include "tm/tm.h"

namespace fwd {

// Appends the subport's strict queues, or its weighted ones, to the garbage queue, in constant time.
FWD_COLD void tm_delete_sp(tm_t& tm, tm_subport_t& sp, bool strict);

// While this holds, the instance's thread should call the sweep between steps.
inline bool tm_subport_recently_freed(const tm_t& tm) { return tm.current_time < tm.subport_free_timestamp; }
void tm_pipeline_step_del_subport(tm_t& tm);

// Ends the instance's life, and returns the packets that it still held.
std::vector<u32> tm_destroy(tm_t& tm);

}  // namespace fwd
