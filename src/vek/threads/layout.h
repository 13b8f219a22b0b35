// The thread layouts that the plug-in supports. The host's "cpu" section chooses one by its counts:
//
//   no role                    the main thread does everything
//   superworker                one thread polls, forwards and schedules
//   superrx, workerx           one thread polls and schedules for any number of workers
//   rxN, workerN, txN          each job has threads of its own, on CPU socket N (0 to 3)
#pragma once

#include <functional>

#include "host/error.h"
#include "npu/thread_layout.h"

namespace fwd {

using threads_of_role_fn = std::function<thread_range(std::string_view role)>;

// Fills `layout`, or says what is wrong with these roles.
maybe_error multicore_layout(const threads_of_role_fn& threads_of, multicore_t& layout);

// Fills `config` from the host's threads and tells the device layer which of them poll.
maybe_error multicore_init();

thread_range hvx_dpdk_determine_input_threads(const multicore_t& layout);

// Pins the calling thread to the lowest CPU that it may run on, and logs the outcome.
bool set_lowest_cpu_affinity(std::string_view thread_name);

}  // namespace fwd
