#include "host/host.h"

#include <random>
#include <utility>

#include <dlfcn.h>
#include <sched.h>

#include "base/clock.h"
#include "host/detail/graph.h"
#include "host/detail/lasting.h"
#include "host/detail/lifecycle.h"
#include "host/detail/settings.h"
#include "host/memory.h"

namespace fwd {

namespace {

constexpr int NOT_EXITING = -1;
constexpr u64 CLI_POLLS_PER_SECOND = 500;

struct registered_function {
    startup_stage stage;
    maybe_error (*function)();
};

std::vector<registered_function>& startup_functions() { return lasting<std::vector<registered_function>>(); }

std::atomic<int> exit_status{NOT_EXITING};
std::string exit_reason;
u64 random_seed;
u64 next_cli_poll;  // a time stamp, since the clock may be held
bool started;
bool moved_last_turn = true;

maybe_error load_plugin(const std::string& file) {
    if (dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) return {};
    return failure("cannot load a plug-in ({}); build it again together with the host", dlerror());
}

maybe_error run_stage(startup_stage stage) {
    // By position, since a function may register another.
    for (size_t position = 0; position < startup_functions().size(); position++)
        if (const registered_function entry = startup_functions()[position]; entry.stage == stage)
            if (auto error = entry.function()) return error;
    return {};
}

maybe_error start(const host_options& options) {
    for (const std::string& file : options.plugins)
        if (auto error = load_plugin(file)) return error;
    if (auto error = run_stage(startup_stage::plugin_register)) return error;
    if (auto error = read_config(options.config, options.config_name)) return error;
    if (auto error = open_cli_socket()) return error;

    if (auto error = dpdk_start()) return error;
    open_telemetry();
    if (options.make_ports) options.make_ports();
    if (auto error = wire_graph()) return error;
    if (auto error = create_handoff_queues()) return error;
    if (auto error = run_stage(startup_stage::init)) return error;
    if (auto error = run_stage(startup_stage::main_loop_enter)) return error;

    for (const unsigned socket : vlib_buffer_pool_sockets())
        if (auto error = vlib_buffer_pool_create(socket)) return error;
    if (auto error = start_devices()) return error;
    return start_receiving();
}

}  // namespace

startup_function::startup_function(startup_stage stage, maybe_error (*function)()) {
    startup_functions().push_back({stage, function});
}

void vlib_main_loop_exit(int status) {
    int expected = NOT_EXITING;
    exit_status.compare_exchange_strong(expected, status);
}

void vlib_main_loop_exit(int status, std::string_view why) {
    int expected = NOT_EXITING;
    if (exit_status.compare_exchange_strong(expected, status)) exit_reason = why;
}

bool vlib_main_loop_exiting() { return exit_status.load(std::memory_order_relaxed) != NOT_EXITING; }

u64 vlib_random_seed() { return random_seed; }

maybe_error host_start(const host_options& options) {
    if (std::exchange(started, true)) return failure("a process can start the host only once");
    random_seed = options.random_seed ? *options.random_seed : std::random_device()();
    maybe_error error = start(options);
    release_dpdk_log();
    if (!error) start_threads();
    return error;
}

bool host_run_once() {
    serve_telemetry();
    if (const u64 now = __builtin_ia32_rdtsc(); now >= next_cli_poll) {
        next_cli_poll = now + clock_hz() / CLI_POLLS_PER_SECOND;
        serve_cli(0);
    }
    run_processes();
    moved_last_turn = vlib_global_main().run_graph(poll_handoff_queue);
    return moved_last_turn;
}

bool host_is_idle() { return !moved_last_turn && !any_process_is_due(); }

int host_run() {
    const bool yields = thread_shares_core(0);
    while (!vlib_main_loop_exiting()) {
        if (host_run_once()) continue;
        if (!vlib_global_main().has_polling_nodes() && !any_process_is_due())
            serve_cli(1);
        else if (yields)
            sched_yield();
    }
    if (!exit_reason.empty()) host_warning("fwdhost", exit_reason);
    return exit_status;
}

void host_stop() {
    close_telemetry();
    vlib_main_loop_exit(0);
    stop_threads();
    stop_processes();
    while (!startup_functions().empty()) {
        const registered_function entry = startup_functions().back();
        startup_functions().pop_back();
        if (entry.stage != startup_stage::main_loop_exit) continue;
        if (const auto error = entry.function()) host_warning("exit", *error);
    }
    stop_receiving();
    drain_handoff_queues();
    stop_devices();
    close_cli_socket();
}

}  // namespace fwd
