#include "dpa/input.h"

#include <thread>

#include "base/clock.h"
#include "base/profile.h"
#include "dpa/connection.h"
#include "dpa/ports/ports.h"
#include "dpa/punt_inject/channels.h"
#include "dpa/punt_inject/handoff.h"
#include "dpa/punt_inject/injects.h"
#include "dpa/punt_inject/punts.h"
#include "dpa/readiness.h"
#include "dpa/startup.h"
#include "host/device.h"
#include "host/startup.h"
#include "vek/tm/instances.h"

namespace fwd {

dpa_input_state_t dpa_input_state;

namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

constexpr nanoseconds short_sleep = 1us;
constexpr nanoseconds long_sleep = 500us;

enum class phase { waiting_for_ports, connecting, serving };
phase node_phase = phase::waiting_for_ports;

void nap(nanoseconds duration) {
    if (!clock_is_held()) std::this_thread::sleep_for(duration);
}

bool is_nanosleep_fine_grained() {
    const double start = clock_seconds();
    nap(short_sleep);
    return clock_seconds() - start < 100e-6;
}

void give_up(std::string_view why) {
    dpa_punt_inj_destroy();
    dpa_destroy();
    vlib_main_loop_exit(1, why);
}

// The agent section let only a TCP port from 1 to 65535 through.
u16 control_port() {
    u16 port = 0;
    parse_integer(dpa_input_main.port, port);
    return port;
}

// What has to be done between the discovery of the ports and the first attempt to connect.
void prepare_ports() {
    constexpr u32 many_ports = 32;
    dpa_port_table_fixup();
    dpdk_set_link_state_poll_interval(dpa_input_main.num_ports_found < many_ports ? 0.05 : 1.0);
    tm_configure();
    log_info("Connecting to DPC at {}:{}...\n", dpa_input_main.hostname, dpa_input_main.port);
}

// The wait for the control plane has no limit, so the main loop goes on turning through it.
void connect() {
    if (node_phase == phase::waiting_for_ports) {
        if (!dpdk_io_thread_release()) return;
        node_phase = phase::connecting;
        prepare_ports();
    }
    if (!dpa_control_connect(dpa_input_main.hostname, dpa_input_main.port)) return nap(long_sleep);

    dpa_init_rx_msg();
    log_info("Successfully connected to DPC\n");
    log_info("Opening Punt/Inject sockets...\n");
    // Tables can be served without them, so the agent carries on with the channels that it has.
    dpa_punt_inj_init(dpa_control_peer(), control_port() + punt_port_offset,
                      control_port() + inject_port_offset);
    log_info("DPA now accepting messages from DPC\n");
    node_phase = phase::serving;
}

// In lite mode the main thread may forward as well: the more it does, the less it sleeps.
nanoseconds lite_idle_sleep(const vlib_main_t::loop_window& window) {
    const u32 vectors_per_node = window.node_calls ? window.vectors / window.node_calls : 0;
    return vectors_per_node > 200 ? 0ns : vectors_per_node > 5 ? short_sleep : long_sleep;
}

// An agent whose sockets have failed has no work, whatever waits for them.
void sleep_if_idle(const vlib_main_t& vm, bool failed) {
    dpa_input_state_t& state = dpa_input_state;
    const bool tx_active = !failed && (tx_punt.pending() || dpa_poll_tx_pending());
    const bool rx_active = std::exchange(dpa_input_main.dpa_rx_activity, false) && !failed;
    state.dpa_tx_active_iterations += tx_active;
    state.dpa_rx_active_iterations += rx_active;

    nanoseconds sleep = 0ns;
    if (!tx_active && !rx_active) {
        sleep = plane_settings.lite_mode ? lite_idle_sleep(vm.last_window) : short_sleep;
        state.dpa_pkt_active_iterations += sleep == 0ns;
    }
    ++(sleep == 0ns ? state.dpa_active_iterations : state.dpa_idle_iterations);
    if (sleep != 0ns) nap(sleep);
}

void socket_failed(std::string_view socket, std::string_view why, bool& failed) {
    log_error("dpa_input: {} socket error. No longer connected to host.\n", socket);
    failed = true;
    if (!dpa_input_state.exit_on_socket_err) return;
    log_error("DPA intentionally exiting due to error with {} socket\n", socket);
    give_up(
        fmt::format("the {} socket to the control plane at {}:{} failed ({}), so the agent stops "
                    "here; its log has more",
                    socket, dpa_input_main.hostname, dpa_input_main.port, why));
}

u32 dpa_input(vlib_node_runtime_t& node) {
    const profile_scope timed(DPA_PROFILE_ID_DPA_INPUT);
    if (node_phase != phase::serving && !vlib_main_loop_exiting()) connect();
    if (node_phase != phase::serving) return 0;

    dpa_profile_stop_start(DPA_PROFILE_ID_DPA_INPUT_ENTER);
    dpa_input_state_t& state = dpa_input_state;
    const bool failed = state.dpa_poll_err || state.dpa_punt_inj_poll_err;
    if (dpa_input_main.sleep_on_idle) sleep_if_idle(node.vm(), failed);
    // Punts go on arriving from the workers, and would hold their buffers for good.
    if (failed) {
        node.count(DPA_INPUT_ERROR_PUNTS_LOST, dpa_drop_punts());
        return 0;
    }

    const u32 injected = dpa_receive_injects(node);
    if (!dpa_send_punts()) socket_failed("punt/inject", "a send failed", state.dpa_punt_inj_poll_err);
    if (vlib_main_loop_exiting()) return injected;

    // Requests wait while a port is being taken up or down, since they may change that port.
    if (!dpdk_get_admin_up_down_in_progress() && !dpa_poll())
        socket_failed("control", dpa_poll_failure(), state.dpa_poll_err);
    dpa_sockets_pass_end();
    return injected;
}

}  // namespace

const graph_node dpa_input_node{{
    .name = "dpa-input",
    .poll = dpa_input,
    .polling = false,
    .next = node_rows<dpa_input_next_t>({{DPA_INPUT_NEXT_VEK_INGRESS, "vek-ingress"}}),
    .errors = node_rows<dpa_input_error_t>({
        {DPA_INPUT_ERROR_INJ_PACKET, "packets injected"},
        {DPA_INPUT_ERROR_INJ_TOO_SMALL, "dropped inject packet that was too small"},
        {DPA_INPUT_ERROR_INJ_TOO_BIG, "dropped inject packet that was too large"},
        {DPA_INPUT_ERROR_UNFILLED_INJ_CACHE, "unable to fill inject buffer cache"},
        {DPA_INPUT_ERROR_NO_INJ_VLIB_BUFFERS, "no buffers for injected packet"},
        {DPA_INPUT_ERROR_NO_INJ_BUFFERS, "processed max burst of inject packets"},
        {DPA_INPUT_ERROR_INJ_RATE_LIMIT, "slowing injects due to rate"},
        {DPA_INPUT_ERROR_INJ_KERNEL_DROPS, "inject datagrams dropped by the kernel, socket buffer full"},
        {DPA_INPUT_ERROR_PUNTS_LOST, "punts dropped, no connection to the control plane"},
    }),
    .trace = format_dpa_inject_trace,
}};

void dpa_input_enable() {
    dpa_vpp_punt_inj_init();
    vlib_global_main().node(dpa_input_node).set_polling(true);

    const bool single_core = vlib_worker_threads().size() == 2;
    if (single_core) log_info("Single-core DPA and forwarder, using DPA idle-sleep mode\n");
    if (!single_core && !plane_settings.lite_mode) return;
    dpa_input_main.sleep_on_idle = is_nanosleep_fine_grained();
    if (!dpa_input_main.sleep_on_idle)
        log_info("Disabling DPA idle-sleep mode due to poor nanosleep granularity\n");
}

}  // namespace fwd
