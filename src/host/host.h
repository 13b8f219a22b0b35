// The host as a library: what fwdhost is made of, and what lets a test run it in its own process.
// DPDK starts only once, so a process has one host in its life. The thread that starts it becomes the
// main thread and makes all of these calls. Commands are run with cli_run (cli.h).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/types.h"
#include "host/error.h"

namespace fwd {

struct host_options {
    std::string config = {};                    // the text of a start-up file
    std::string config_name = "start-up file";  // what errors call it
    std::vector<std::string> plugins = {};      // files to load, besides what is linked in
    // Called once DPDK runs. Ports that it makes, of rings say, come after those of the file. They
    // must receive mbufs of the host's own pools (vlib_buffer_pools).
    std::function<void()> make_ports = {};
    std::optional<u64> random_seed = {};
};

// Everything up to the first turn of the main loop; the other threads run when it returns.
maybe_error host_start(const host_options& options);

// One turn of the main thread's loop: processes, input nodes and every frame that results. Without
// other threads, a frame received in this turn has been sent by its end unless a node holds it.
// Returns whether any packet moved.
bool host_run_once();

// Whether another turn of the main thread's loop would do nothing until something comes from outside (a
// frame on a port, a datagram, the clock moving on): its last turn moved no packet and no process is due.
// Frames that a device holds but the last turn did not take are not looked for. Of the main thread alone.
bool host_is_idle();

// Turns the loop until vlib_main_loop_exit, and returns the status given to that.
int host_run();

// Ends the threads and processes, runs the exit functions, frees the packets that the host still
// holds and closes the ports. Safe after a failed start, and twice.
void host_stop();

// Buffers that are out of their pools. Exact while no other thread moves packets.
u32 host_buffers_in_use();

}  // namespace fwd
