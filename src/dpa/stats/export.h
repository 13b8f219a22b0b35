// Statistics export. A process of the main thread sums every thread's copy of the counters once in five
// seconds, in bursts of a few microseconds, and reports what has changed. Its messages wait in two rings
// for the connection's poll. What a full ring refuses is reported by a later pass.
#pragma once

#include "dpa/agent.h"

namespace fwd {

// Restarts the time stamps and the export's own metrics. What is queued or half built stays.
void dpa_init_stats();

// Starts the process, once the environments exist. False if there is no memory for it.
bool dpa_spawn_stats_thread();

// Each moves one message, if one waits, into the poll's buffer.
dpa_notifier dpa_handle_nic_stats_export_ring_buffer;
dpa_notifier dpa_handle_stats_export_ring_buffer;

}  // namespace fwd
