// Brings the plug-in up, each step standing on those before it, as the host enters its main loop.
#include "base/log.h"
#include "base/profile.h"
#include "dpa/startup.h"
#include "host/buffer.h"
#include "host/startup.h"
#include "lookup/fib.h"
#include "lookup/tcam/tcam.h"
#include "npu/env.h"
#include "npu/huge_pages.h"
#include "npu/settings.h"
#include "npu/thread_layout.h"
#include "testbench/testbench.h"

namespace fwd {

namespace {

// Sizes the pool from the settings and hands it straight to vekfib_init. A nonzero result becomes
// an error carrying that number, which dpa_init returns.
maybe_error init_prefix_trees() {
    const size_t bytes = vekfib_pool_bytes(plane_settings.vekfib_mem_pool);
    const int result = vekfib_init(huge_page_malloc("fib memory pool 0", bytes, 8, 0, false));
    return result == 0 ? maybe_error{} : failure("vekfib_init failed ({})", result);
}

// They come after the tables, which have the greater need of unbroken huge pages.
void create_buffer_pools() {
    // A socket whose pool cannot be created is reported and passed over, so the remaining sockets
    // still get theirs and startup goes on.
    for (const unsigned socket : vlib_buffer_pool_sockets()) {
        if (const maybe_error error = vlib_buffer_pool_create(socket)) {
            log_error("delayed vlib_buffer_pool_create failed on socket {}\n", socket);
            host_warning("dpa_init", *error);
        }
    }
    // One entry is stored per chunk, so a pool of three chunks gives three entries under the same
    // name.
    for (const buffer_pool_info& pool : vlib_buffer_pools())
        for (const bytes_view chunk : pool.chunks)
            huge_page_store_entry(pool.name, chunk.size(), cache_line_bytes, pool.socket, chunk.data());
}

// The TCAM code receives this as its sync callback, paired with the release callback. The profile
// scope closes on return, so it measures the wait for the workers to stop, not the time they are
// then held.
void stop_workers() {
    const profile_scope timed(DPA_PROFILE_ID_DPA_POLL_BARRIER);
    vlib_worker_thread_barrier_sync();
}

// The first error returned ends the sequence and later steps do not run. Failures of the log and
// of single buffer pools are only reported.
maybe_error dpa_init() {
    if (!dpa_log_init(!plane_settings.testbench.simout.empty())) fmt::print("ERROR: dpa_log_init failed.\n");
    vek_env_init(config.workers());
    if (auto error = init_prefix_trees()) return error;
    create_buffer_pools();
    sw_tcam_init({.sync = stop_workers, .release = vlib_worker_thread_barrier_release});
    if (auto error = tb_input_init()) return error;
    return dpa_input_init();
}

const startup_function on_enter{startup_stage::main_loop_enter, dpa_init};

}  // namespace

}  // namespace fwd
