// What a plug-in has the host call at start-up, declared in the file that owns the function:
//
//   const startup_function init{startup_stage::init, limits_init};
//   const config_section section{"limits", limits_config};
//
// The order is: plug-ins are loaded and the `plugin_register` functions run; the host's own
// sections are read, then the early sections, then the others; DPDK starts; the graph is wired; the
// `init` functions run, then the `main_loop_enter` ones; missing buffer pools are made; the ports
// are started and announced in the order of the file; the threads start. The first error ends it.
// Within a stage, nothing may depend on the order of functions from different files.
#pragma once

#include <string_view>

#include "base/types.h"
#include "host/error.h"
#include "host/parse.h"

namespace fwd {

enum class startup_stage {
    plugin_register,
    init,
    main_loop_enter,
    // On the way out, last registered first, when threads and processes have ended: the place to end
    // one's own threads and to give back buffers. Runs also after a start-up that failed.
    main_loop_exit,
};

struct startup_function {
    startup_function(startup_stage stage, maybe_error (*function)());
};

enum class section_order { early, normal };

// The function gets what stands between the section's braces, and is called with nothing when the
// file has no such section. The host adds file and line to its error, and refuses input left over.
struct config_section {
    config_section(std::string_view name, maybe_error (*function)(unformat_input_t&),
                   section_order order = section_order::normal);
};

// Asks the main loop to end after this turn, and the program to exit with `status`; the first request
// counts. Returns to its caller. Safe on any thread and in a signal handler.
void vlib_main_loop_exit(int status);
// The same, for a stop of the host's own: `why` is a sentence for standard error, written once the loop has
// ended. From the main thread only.
void vlib_main_loop_exit(int status, std::string_view why);

// True from that request on. Whatever blocks the main thread for long should look at it.
bool vlib_main_loop_exiting();

// Differs from run to run unless the host was started with a seed.
u64 vlib_random_seed();

}  // namespace fwd
