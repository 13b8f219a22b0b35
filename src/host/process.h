// Processes: cooperative tasks of the main thread, each on a stack of its own, so that they can wait
// from any depth of calls. Their time is that of base/clock.h.
//
//   process scanner{"scanner", [] { for (;;) { scan(); vlib_process_suspend(5.0); } }};
//
// When the host stops, a waiting process is unwound by an exception that it must let pass.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/types.h"

namespace fwd {

struct process_event {
    u32 type;
    u64 datum;
};

class process {
public:
    // The body starts on the next turn of the main loop, and the host keeps it going: this object,
    // static or made later on the main thread, is only a handle.
    process(std::string name, std::function<void()> body);

    // Queues an event and wakes the process if it waits for one. Main thread only.
    void signal(u32 type, u64 datum = 0);

    struct state;

private:
    state* state_;
};

// The following are for the running process.

// Sleeps for the whole time, whatever events arrive.
void vlib_process_suspend(double seconds);

// The oldest event, waiting for one if need be.
process_event vlib_process_wait_for_event();
std::optional<process_event> vlib_process_wait_for_event(double timeout_seconds);

// Lets the main loop turn once. From a command, where no process runs, it gives the processes a turn.
void vlib_process_yield();

}  // namespace fwd
