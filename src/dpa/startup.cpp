#include "dpa/startup.h"

#include "base/clock.h"
#include "base/log_runs.h"
#include "base/profile.h"
#include "dpa/connection.h"
#include "dpa/input.h"
#include "dpa/ports/ports.h"
#include "dpa/punt_inject/channels.h"
#include "dpa/punt_inject/injects.h"
#include "dpa/simulation.h"
#include "dpa/stats/export.h"
#include "dpa/watchdog.h"
#include "host/process.h"
#include "host/startup.h"
#include "lookup/hash/storage.h"
#include "tables/initial.h"
#include "tables/memory.h"

namespace fwd {

const std::string_view hvxplane_build_time = __TIME__, hvxplane_build_date = __DATE__,
                       hvxplane_build_file = __FILE__;

namespace {

constexpr bool has_initial_contents(const table_row& table) {
    // The statistics lie in no map: each thread has a zeroed copy of its own.
    return table.valid && table.table_init != TABLE_INIT_NONE && table.map != memory_map::stats;
}

static_assert(std::all_of(catalogue.begin(), catalogue.end(), [](const table_row& table) {
    return !has_initial_contents(table) || table.result_size * table.max_entries % table_pattern_bytes == 0;
}));

using table_pattern = std::array<u8, table_pattern_bytes>;

// What is right already is not written, so that the untouched pages of a zeroed table cost no memory.
void fill(bytes_span memory, const table_pattern& pattern) {
    std::array<table_pattern, 256> page;
    page.fill(pattern);
    for (size_t at = 0; at < memory.size(); at += sizeof page) {
        const size_t length = std::min(sizeof page, memory.size() - at);
        if (std::memcmp(&memory[at], &page, length) != 0) std::memcpy(&memory[at], &page, length);
    }
}

void x86_process_table_init() {
    for (const table_row& table : catalogue) {
        if (!has_initial_contents(table)) continue;
        const bytes_span memory = table_bytes(table.map, table.vbase, table.result_size * table.max_entries);
        const std::vector<u8> data = table_init_data(table.struct_number);
        const bool image = table.table_init == TABLE_INIT_DATA;
        log_info("Table {} of size {} is being initialized{}\n", table.name, memory.size(),
                 image ? " with data" : "");
        if (image)
            std::copy_n(data.begin(), std::min(data.size(), memory.size()), memory.begin());
        else
            fill(memory, zero_extended<table_pattern>(data));
    }
    log_info("Successfully initialized tables\n");
}

maybe_error start_statistics() {
    log_info("DPA spawning stats vlib process...\n");
    return dpa_spawn_stats_thread() ? maybe_error{} : failure("dpa_spawn_stats_thread failed");
}

// The replay's refusals are blamed on the key that asked for it.
maybe_error start_replayed() {
    if (auto error = dpa_replay_testbench_messages())
        return config_failure_at(dpa_input_main.tb_dpa_place, *error);
    return plane_settings.testbench.perf ? maybe_error{} : start_statistics();
}

maybe_error start_connected() {
    log_info("Dataplane Agent enabled\n");
    log_info("Image built on {} {}\n", hvxplane_build_time, hvxplane_build_date);
    plane_settings.active = true;
    // A key that the section lacks is blamed on the line that opens it.
    if (dpa_input_main.hostname.empty()) return config_section_failure("agent", "hostname must be specified");
    if (dpa_input_main.port.empty()) return config_section_failure("agent", "port must be specified");

    x86_process_table_init();
    dpa_init_interface_mapping_tables(false);
    if (plane_settings.sim)
        if (auto error = dpa_init_simulated_ports()) return error;

    if (!plane_settings.testbench.perf) {
        if (auto error = start_statistics()) return error;
        log_info("DPA spawning watchdog thread...\n");
        if (auto error = dpa_watchdog_start()) return error;
    }
    if (!dpa_init_inject_policer()) return failure("dpa_init_inject_policer failed");
    dpa_input_enable();
    log_info("DPA initialization complete\n");
    return {};
}

// A run of refusals ends when a second has passed without another, and the log then gives its count.
const process refusal_runs{"dpa-refusal-runs", [] {
                               for (;;) {
                                   vlib_process_suspend(1);
                                   end_quiet_refusal_runs();
                               }
                           }};

maybe_error dpa_exit() {
    end_quiet_refusal_runs(0);
    dpa_watchdog_stop();
    dpa_punt_inj_destroy();
    dpa_destroy();
    return {};
}

const startup_function on_exit{startup_stage::main_loop_exit, dpa_exit};

}  // namespace

void dpa_init_rx_msg() {
    dpa_init_hash();
    dpa_init_stats();
}

maybe_error dpa_input_init() {
    // The uptime counts from here, whether or not there is a control plane to connect to.
    dpa_input_main.start_time = wall_clock_ns();
    dpa_input_main.start_time_monotonic = clock_seconds();
    dpa_profile_init(msg_type_str);
    if (!plane_settings.agent_connect) return {};

    log_info("DPA beginning initialization\n");

    dpa_init_rx_msg();
    return plane_settings.tb_dpa ? start_replayed() : start_connected();
}

}  // namespace fwd
