#include "dpa/watchdog.h"

#include <algorithm>
#include <condition_variable>
#include <thread>
#include <utility>

#include <pthread.h>

#include "base/log.h"
#include "host/cli.h"
#include "host/threads.h"

namespace fwd {

dpa_watchdog_settings dpa_watchdog;

namespace {

std::jthread watchdog;

// False when the thread is to end. An interval of 0 watches nothing, and looks again each second.
bool sleep_one_interval(const std::stop_token& stop) {
    std::mutex mutex;
    std::unique_lock lock(mutex);
    const std::chrono::seconds interval(std::max<u32>(dpa_watchdog.interval_sec, 1));
    return !std::condition_variable_any().wait_for(lock, stop, interval,
                                                   [&] { return stop.stop_requested(); });
}

void dpa_watchdog_thread(const std::stop_token& stop) {
    pthread_setname_np(pthread_self(), "watchdog");
    u64 last = ~u64{0};
    u32 stalled = 0;
    do {
        if (!dpa_watchdog.enabled || dpa_watchdog.interval_sec == 0) {
            last = ~u64{0}, stalled = 0;
            continue;
        }
        const u64 loops = vlib_global_main().main_loop_count;
        stalled = loops == std::exchange(last, loops) ? stalled + 1 : 0;
        if (stalled != 0 && stalled >= dpa_watchdog.abort_threshold) {
            log_error("DPA Watchdog ABORT - main loop count ({}) unchanged for {} seconds\n", loops,
                      stalled * dpa_watchdog.interval_sec);
            host_warning("watchdog",
                         fmt::format("the main loop has stood still for {} seconds, so the process "
                                     "aborts (debug dpa watchdog changes that)",
                                     stalled * dpa_watchdog.interval_sec));
            std::abort();
        }
    } while (sleep_one_interval(stop));
}

// An interval beyond the longest is refused, and the answer says which one stays.
maybe_error set_interval(u32 seconds, cli_output& out) {
    if (seconds > dpa_watchdog.max_interval_sec)
        return failure("invalid interval {}. Max allowed {} sec\nDPA watchdog interval set to {}", seconds,
                       dpa_watchdog.max_interval_sec, dpa_watchdog.interval_sec.load());
    out.line("new interval: {} sec, old interval {} sec", seconds,
             dpa_watchdog.interval_sec.exchange(seconds));
    out.line("DPA watchdog interval set to {}", dpa_watchdog.interval_sec.load());
    return {};
}

[[noreturn]] void block_main_loop() {
    // Not through the command's output, which is only sent when the command returns.
    std::puts("Blocking on this command to test watchdog");
    std::fflush(stdout);
    for (;;) std::this_thread::sleep_for(std::chrono::microseconds(10));
}

maybe_error debug_dpa_watchdog(unformat_input_t& in, cli_output& out) {
    u32 number = 0;
    if (in.match("test")) {
        if (const auto error = in.expect_end()) return error;
        block_main_loop();
    } else if (in.match("interval", number)) {
        if (const auto error = in.expect_end()) return error;
        return set_interval(number, out);
    } else if (in.match("threshold", number)) {
        if (const auto error = in.expect_end()) return error;
        out.line("new threshold: {}, old threshold {}", number,
                 dpa_watchdog.abort_threshold.exchange(number));
    } else if (const bool enable = in.match("enable"); enable || in.match("disable")) {
        if (const auto error = in.expect_end()) return error;
        dpa_watchdog.enabled = enable;
        out.line("DPA watchdog {}", enable ? "enabled" : "disabled");
    } else if (in.match("default")) {
        if (const auto error = in.expect_end()) return error;
        dpa_watchdog.enabled = true;
        dpa_watchdog.interval_sec = dpa_watchdog.default_interval_sec;
        dpa_watchdog.abort_threshold = dpa_watchdog.default_abort_threshold;
        out.line("DPA watchdog default settings applied");
    } else {
        return in.unknown();
    }
    return {};
}

maybe_error show_dpa_watchdog(unformat_input_t&, cli_output& out) {
    out.line("DPA watchdog\nenabled:    {:d}\nthreshold:  {}\ninterval:   {} sec",
             dpa_watchdog.enabled.load(), dpa_watchdog.abort_threshold.load(),
             dpa_watchdog.interval_sec.load());
    return {};
}

const cli_command commands[] = {
    {"show dpa watchdog", "show dpa watchdog", show_dpa_watchdog},
    {"debug dpa watchdog", "debug dpa watchdog <enable|disable|default|test|interval N|threshold N>",
     debug_dpa_watchdog},
};

}  // namespace

maybe_error dpa_watchdog_start() try {
    watchdog = std::jthread(dpa_watchdog_thread);
    return {};
} catch (const std::system_error&) {
    return failure("Failed to create watchdog thread");
}

void dpa_watchdog_stop() { watchdog = {}; }

}  // namespace fwd
