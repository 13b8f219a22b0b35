// The steps of starting, turning and stopping the host, which host.cpp puts in order.
#pragma once

#include <chrono>
#include <filesystem>

#include "host/threads.h"

namespace fwd {

// threads.cpp
void place_main_thread();
// A thread of the host's that forwards nothing: off the cores that forwarding threads were given.
void place_service_thread();
void start_threads();
void stop_threads();
bool thread_shares_core(u32 thread);

// handoff.cpp
maybe_error create_handoff_queues();
void poll_handoff_queue(vlib_main_t& vm);
bool handoff_is_congested(const vlib_main_t& vm);  // the thread should take in no new packets
void drain_handoff_queues();
struct handoff_inbox {
    u32 queued = 0, capacity = 0;
    bool holding = false;  // the thread holds packets that another's full inbox did not take
};
handoff_inbox handoff_inbox_of(u32 thread);  // all 0 before the queues exist

// process.cpp
void run_processes();
bool any_process_is_due();
void stop_processes();

// dpdk.cpp
const maybe_error& dpdk_start_failure();
u32 buffers_per_pool();
size_t buffer_pool_bytes();
void release_dpdk_log();
std::string dpdk_complaint();  // what DPDK logged first since the last call, as " (...)", or nothing
// A socket that the host has bound in DPDK's runtime directory, opened to the unix section's group as that
// directory is (open_to_group).
maybe_error open_runtime_socket_to_group(const std::filesystem::path& socket);

// device.cpp
maybe_error probe_devices();
std::vector<int> device_sockets();
maybe_error start_devices();
void stop_devices();

// receive.cpp
maybe_error start_receiving();
void stop_receiving();
u32 first_packet_thread();

// telemetry.cpp: the socket opens in DPDK's runtime directory once DPDK has started; its thread takes the
// questions, and the main loop answers those that read the host.
void open_telemetry();
void serve_telemetry();
void close_telemetry();

// cli_server.cpp
maybe_error open_cli_socket();
void serve_cli(int timeout_ms);
extern std::chrono::milliseconds cli_idle_limit;  // tests shorten it
void close_cli_socket();

}  // namespace fwd
