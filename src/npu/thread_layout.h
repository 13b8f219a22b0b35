// Which threads do what. Written once, among the host's init functions (vek/threads/layout.h), and only
// read from then on. Without any role configured, the main thread is the one worker.
#pragma once

#include "host/threads.h"

namespace fwd {

inline constexpr u32 max_threads = 256;
inline constexpr u32 max_sockets = 4;
inline constexpr u32 max_tx_threads = 24;
inline constexpr u32 no_thread = 255;

struct multicore_t {
    u8 socket[max_threads] = {};  // by thread index
    u8 num_worker_per_socket[max_sockets] = {};
    u8 first_worker_per_socket[max_sockets] = {};

    // The threads that run the packet path.
    u32 first_worker_thread = 0, num_worker_thread = 1;
    // Those that only poll the devices; "superrx" is not among them.
    u32 first_rx_type_thread = 0, num_rx_type_thread = 0;
    // Those that run a traffic manager for the workers: the tx roles, or "superrx".
    u32 first_tx_type_thread = no_thread, num_tx_type_thread = 0;

    thread_range workers() const { return {first_worker_thread, num_worker_thread}; }
    // Packets reach the traffic manager by hand-off to another thread.
    bool multicore_tm() const { return num_tx_type_thread > 0; }
};

inline multicore_t config;

}  // namespace fwd
