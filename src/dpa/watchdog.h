// A thread that ends the process when the main loop has stopped turning.
#pragma once

#include <atomic>

#include "base/types.h"
#include "host/error.h"

namespace fwd {

// The thread looks at these each time that it wakes.
struct dpa_watchdog_settings {
    static constexpr u32 default_interval_sec = 60;
    static constexpr u32 max_interval_sec = 3600;
    static constexpr u32 default_abort_threshold = 1;

    std::atomic<bool> enabled = true;
    std::atomic<u32> interval_sec = default_interval_sec;
    std::atomic<u32> abort_threshold = default_abort_threshold;  // intervals without a turn
};

extern dpa_watchdog_settings dpa_watchdog;

maybe_error dpa_watchdog_start();
void dpa_watchdog_stop();

}  // namespace fwd
