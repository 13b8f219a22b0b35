// The input node "dpa-input", through which the agent runs on the main thread. Its first passes wait for
// the ports and connect to the control plane; each later one moves datagrams and polls the connection.
#pragma once

#include "host/node.h"

namespace fwd {

extern const graph_node dpa_input_node;

enum dpa_input_next_t { DPA_INPUT_NEXT_VEK_INGRESS };

// The node's counters, which are the inject path's.
enum dpa_input_error_t {
    DPA_INPUT_ERROR_INJ_PACKET,
    DPA_INPUT_ERROR_INJ_TOO_SMALL,
    DPA_INPUT_ERROR_INJ_TOO_BIG,
    DPA_INPUT_ERROR_UNFILLED_INJ_CACHE,
    DPA_INPUT_ERROR_NO_INJ_VLIB_BUFFERS,
    DPA_INPUT_ERROR_NO_INJ_BUFFERS,
    DPA_INPUT_ERROR_INJ_RATE_LIMIT,
    DPA_INPUT_ERROR_INJ_KERNEL_DROPS,
    DPA_INPUT_ERROR_PUNTS_LOST,
};

struct dpa_input_state_t {
    // A socket that has failed leaves the agent idle for the rest of the process.
    bool dpa_poll_err = false;
    bool dpa_punt_inj_poll_err = false;
    bool exit_on_socket_err = true;

    // Passes, counted only while the node sleeps when idle.
    u64 dpa_rx_active_iterations = 0;
    u64 dpa_tx_active_iterations = 0;
    u64 dpa_pkt_active_iterations = 0;
    u64 dpa_active_iterations = 0;
    u64 dpa_idle_iterations = 0;
};

extern dpa_input_state_t dpa_input_state;

// Starts the node, and decides whether it sleeps when idle.
void dpa_input_enable();

}  // namespace fwd
