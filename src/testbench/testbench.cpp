// The "testbench" section, the start, and the process that sees the packets through.
#include "testbench/testbench.h"

#include "dpa/ports/ports.h"
#include "host/cli.h"
#include "host/generator.h"
#include "host/process.h"
#include "host/startup.h"
#include "host/threads.h"
#include "npu/settings.h"
#include "testbench/images.h"
#include "testbench/output.h"
#include "testbench/packets.h"

namespace fwd {

namespace {

auto& settings = plane_settings.testbench;
auto& tb = tb_input_main;

constexpr double short_wait = 0.01, long_wait = 0.1;
int exit_status = 0;
std::string simout_place;  // "FILE:LINE: in the section ..." of simout, for the refusals of its files

maybe_error testbench_config(unformat_input_t& in) {
    std::puts("******** Testbench Node starts *********");
    // Its keys come in any order and number.
    for (config_keys keys(in, config_keys::repeats::later_wins); keys.next();) {
        if (keys.take("simout", settings.simout, "DIRECTORY")) {
            simout_place = keys.place("testbench");
            continue;
        }
        if (keys.take("perf", settings.perf, "COUNT")) continue;
        if (keys.take("idle"))
            tb.idle = true;
        else if (keys.take("user_simple_baf_override"))
            tb.pkt_simple_override_baf_hdr = true;
        else if (keys.take("full_user_baf_hdr"))
            tb.pkt_full_baf_hdr = true;
        else if (keys.take("bypass_vrrp"))
            tb.bypass_vrrp = true;
        else if (!keys.take("no_user_baf_hdr"))
            return keys.unknown();
    }
    return {};
}

const config_section section{"testbench", testbench_config};

// A packet that is refused does not stop the others, but the run has failed.
void start_next_batch() {
    if (const maybe_error error = tb_input_create_next_streams()) {
        host_warning("tb-idle-event-process", *error);
        exit_status = 1;
    }
    pg_enable_streams();
}

u32 buffers_in_use() {
    const barrier_guard workers_stopped;
    u32 count = 0;
    for (const buffer_pool_info& pool : vlib_buffer_pools()) count += pool.in_use;
    return count;
}

// Packets may still wait between threads or to be recycled. A queue that nobody serves is given up on.
void drain_graph(u32 in_use_when_idle) {
    constexpr double patience = 10;
    for (double waited = 0; waited < patience && buffers_in_use() > in_use_when_idle; waited += short_wait)
        vlib_process_suspend(short_wait);
}

void end_run() {
    std::puts("Terminating due to idle detection");
    const barrier_guard workers_stopped;
    close_simout_files();
    if (cli_output out; settings.perf && !cli_run("show run", out))
        fmt::print("Performance results:\n{}", out.text);
    vlib_main_loop_exit(exit_status);
}

void tb_idle_event_process() {
    const u32 in_use_when_idle = buffers_in_use();
    if (tb.idle) {
        std::puts("Starting packet flow");
        pg_enable_streams();
        if (all_packets_read()) {
            std::puts("Terminating due to idle detection (no input packets)");
            return vlib_main_loop_exit(0);
        }
        std::puts("Testbench waiting for idle state");
    }

    for (;; tb.pkts_processed = 0) {
        while (!tb.pkts_processed) vlib_process_suspend(long_wait);
        do {
            while (pg_any_stream_enabled()) vlib_process_suspend(short_wait);
            start_next_batch();
        } while (!all_packets_read());
        drain_graph(in_use_when_idle);

        fmt::print("\n{} packets processed from input packet file\n", streams_created());
        if (tb.idle) return end_run();
    }
}

void announce() {
    std::puts("Testbench mode enabled.");
    if (settings.pkt_baf)
        fmt::print("User Baf header Mode: {}{}", tb.pkt_full_baf_hdr ? "full override mode\n" : "",
                   tb.pkt_simple_override_baf_hdr ? "partial override mode\n" : "");
    else
        std::puts("No User Baf header");
    fmt::print("The simout directory is {}\n", settings.simout);
    fmt::print("Memory map size is {}MB\n24 bit region size is {}MB\n", 408, 256);
}

// The images, the packets and the output files, all in the simout directory.
maybe_error read_and_create_files() {
    for (const auto load : {init_dram, init_fib, init_tcam})
        if (auto error = load()) return error;
    std::puts("Initializing packet streams");
    if (auto error = tb_input_read_pkts("media0.packets", false)) return error;
    if (auto error = tb_input_read_pkts("fabric.packets", true)) return error;
    if (auto error = tb_input_create_next_streams()) return error;
    return create_simout_files();
}

}  // namespace

maybe_error tb_input_init() {
    if (settings.simout.empty()) return {};
    settings.active = true;
    settings.pkt_baf = tb.pkt_full_baf_hdr || tb.pkt_simple_override_baf_hdr;
    tb.log_en = !settings.perf;
    announce();
    // Its refusals are blamed on the key that names the directory.
    if (auto error = read_and_create_files()) return config_failure_at(simout_place, *error);

    dpa_init_interface_mapping_tables(true);
    static const process idle_process{"tb-idle-event-process", tb_idle_event_process};
    std::puts("Testbench initialization complete");
    return {};
}

}  // namespace fwd
