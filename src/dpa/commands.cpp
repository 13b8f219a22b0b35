// The commands that show and steer the agent itself.
#include <csignal>
#include <memory>

#include "base/clock.h"
#include "dpa/agent.h"
#include "dpa/connection.h"
#include "dpa/dispatch.h"
#include "dpa/input.h"
#include "dpa/punt_inject/channels.h"
#include "dpa/startup.h"
#include "dpa/trace.h"
#include "host/cli.h"
#include "host/device.h"
#include "host/memory.h"
#include "tables/memory.h"

namespace fwd {

namespace {

maybe_error show_dpa_connection(unformat_input_t& in, cli_output& out) {
    if (const auto error = in.expect_end()) return error;
    const dpa_input_state_t& state = dpa_input_state;
    const auto count = [&](std::string_view name, u64 value) { out.line("{:<26} {:20}", name, value); };

    // The punt/inject sockets are opened once the control connection stands.
    const auto state_of = [](bool failed) {
        return dpa_control_connected() && !failed ? "connected" : "disconnected";
    };
    out.line("DPA control socket is {}", state_of(state.dpa_poll_err));
    out.line("DPA punt/inject socket is {}", state_of(state.dpa_punt_inj_poll_err));
    out.line("DPA interface admin up/down {} in progress",
             dpdk_get_admin_up_down_in_progress() ? "is" : "is not");
    count("barrier syncs", vlib_barrier_sync_count());
    count("active subinterfaces", dpa_input_main.subint_active);
    if (dpa_input_main.sleep_on_idle) {
        count("rx active iterations", state.dpa_rx_active_iterations);
        count("tx active iterations", state.dpa_tx_active_iterations);
        count("pkt active iterations", state.dpa_pkt_active_iterations);
        count("active iterations", state.dpa_active_iterations);
        count("idle iterations", state.dpa_idle_iterations);
    }
    // What the kernel dropped did not reach the agent, and so is in none of the messages below.
    for (const nb_socket_st& channel : punt_inj_sockets)
        if (channel.sockfd)
            out.line("{:<26} receive buffer {} bytes, {} datagrams dropped by the kernel",
                     channel.description, channel.receive_buffer, channel.drops.total);
    out.print("\n{}\n", dpa_display_msg_stats());
    return {};
}

maybe_error clear_dpa_connection(unformat_input_t& in, cli_output&) {
    if (const auto error = in.expect_end()) return error;
    vlib_barrier_sync_count() = 0;
    dpa_clear_msg_stats();
    for (nb_socket_st& channel : punt_inj_sockets) channel.drops.total = 0;
    return {};
}

maybe_error show_dpa_uptime(unformat_input_t&, cli_output& out) {
    const u64 up = clock_seconds() - dpa_input_main.start_time_monotonic;
    out.line("DPA started {},  up {} days, {:02}:{:02}:{:02}", time_of_day_text(dpa_input_main.start_time),
             up / 86400, up / 3600 % 24, up / 60 % 60, up % 60);
    return {};
}

maybe_error show_dpa_version(unformat_input_t& in, cli_output& out) {
    out.line("fwdplane {}", FWD_VERSION);
    const size_t workspace_end = hvxplane_build_file.find("/platforms/common/hvxplane");
    out.line("Image built on {} {} in workspace {}", hvxplane_build_time, hvxplane_build_date,
             workspace_end == std::string_view::npos ? "<unavailable>"
                                                     : hvxplane_build_file.substr(0, workspace_end));
    return show_dpa_uptime(in, out);
}

maybe_error test_dpa_socket_error(unformat_input_t& in, cli_output& out) {
    const bool exit = in.match("exit");
    if (!exit && !in.match("none")) return in.unknown();
    if (const auto error = in.expect_end()) return error;
    dpa_input_state.exit_on_socket_err = exit;
    out.line("{}",
             exit ? "DPA will now exit on a socket error" : "DPA will continue to run after a socket error");
    return {};
}

maybe_error test_dpa_heap_validate(unformat_input_t& in, cli_output& out) {
    if (in.match("now")) {
        if (const auto error = in.expect_end()) return error;
        heap_validate();
        out.line("heap validation complete");
    } else if (const bool on = in.match("on"); on || in.match("off")) {
        if (const auto error = in.expect_end()) return error;
        heap_set_validation(on);
    } else {
        return in.unknown();
    }
    return {};
}

maybe_error test_dpa_crash(unformat_input_t& in, cli_output&) {
    const bool access = in.match("access");
    if (!access && !in.match("assert")) return in.unknown();
    if (const auto error = in.expect_end()) return error;
    // Not through the command's output, which is only sent when the command returns.
    fmt::print(stderr, "Manual request for DPA crash: {}\n", access ? "memory access" : "assert");
    if (access) std::raise(SIGSEGV);
    fmt::print(stderr, "{}:{}: test_dpa_crash: assertion `0' failed\n", __FILE__, __LINE__);
    std::abort();
}

maybe_error test_dpa_tableinit(unformat_input_t& in, cli_output&) {
    if (const auto error = in.expect_end()) return error;
    const barrier_guard workers_stopped;
    // No bucket may be left pointing at storage that is about to be handed out again.
    const auto zero = [](memaddr_t address, u32 size) {
        std::memset(table_bytes(memory_map::main, address, size).data(), 0, size);
    };
    for (const str_numbers_en buckets : {HASH_HOST_BUCKET_STR, HASH_BUCKET_STR})
        zero(table_base_addr(buckets), sizeof_table_str(buckets, table_memory.lite));
    for (const hvx_region_id_en heap : {HVX_RGN_UC_HEAP_HASH, HVX_RGN_C_HEAP_HASH})
        zero(region_base_addr(heap), region_phys_size(heap, table_memory.lite));
    dpa_init_rx_msg();
    return {};
}

// The answer shows only in the message trace.
maybe_error test_dpa_get_table(unformat_input_t& in, cli_output&) {
    dpa_req_get_table_entry_msg_t request{};
    if (!in.match(request.table_id, request.entry_index)) return in.unknown();
    if (const auto error = in.expect_end()) return error;
    const auto reply = std::make_unique<dpa_msg_t>();
    barrier_state_t barrier;
    if (dpa_handle_rx_msg({.type = DPA_REQ_GET_TABLE_ENTRY, .data = bytes_of(request)}, *reply, barrier))
        dpa_log_message(reply->view(), DPA_MSG_TX);
    return {};
}

const cli_command commands[] = {
    {"show dpa connection", "show status of dpa/dpc connection", show_dpa_connection},
    {"clear dpa stat connection", "clear dpa stat connection", clear_dpa_connection},
    {"show dpa uptime", "show dpa uptime", show_dpa_uptime},
    {"show dpa version", "show dpa version", show_dpa_version},
    {"test dpa socket-error", "<exit/none> set socket error handling", test_dpa_socket_error},
    {"test dpa heap-validate", "<on/off/now> validate heap on future allocs/frees or right now",
     test_dpa_heap_validate},
    {"test dpa crash", "<access|assert> intentionally crash the dpa", test_dpa_crash},
    {"test dpa tableinit", "test dpa table init", test_dpa_tableinit},
    {"test dpa get_table", "test dpa get_table <table_id> <index>", test_dpa_get_table},
};

}  // namespace

}  // namespace fwd
