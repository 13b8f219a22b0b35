// Idle pacing. A thread spins while traffic may come at any moment; one that has had no work for 1024
// loops and then for minutes (300 seconds, unless "test dpa thread idle" says otherwise) sleeps 100 ns
// in each further loop.
#pragma once

#include "npu/thread_layout.h"

namespace fwd {

// Each thread paces itself. Others write its record too, without a lock: a lost update only makes an
// idle stretch longer or shorter.
struct alignas(cache_line_bytes) idle_core_t {
    thread_counter consec_no_work;
    thread_counter is_sleeping;
    thread_counter sleeps;
    thread_counter threshold;  // clock ticks
    u64 start_time = 0;        // of the stretch, from its 1024th loop
    u64 last_count = 0;        // of packets received, on a thread that polls devices

    void wake();
    void pace(bool has_work);
};

extern idle_core_t idle_core_info[max_threads];

void idle_core_init();

// For whoever gives a thread work that its graph does not see.
inline void mark_thread_not_idle(u32 thread) { idle_core_info[thread].wake(); }

// One loop of the calling thread, judged by its graph or by what it has received. A trickle of single
// packets is no reason to spin.
void pace_by_graph(const vlib_main_t& vm);
void pace_by_received(vlib_main_t& vm);

}  // namespace fwd
