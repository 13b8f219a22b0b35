// The traffic managers of the running system: one for each transmit thread, or else a single one, and
// which ports each of them serves. Every instance holds the whole hierarchy, but gets only its ports'
// packets.
#pragma once

#include <vector>

#include "npu/ports.h"
#include "npu/thread_layout.h"
#include "tm/tm.h"

namespace fwd {

// A port whose device leaves packets unsent is stopped (XOFF) until a retry has sent them (XON).
enum class port_state_e : u8 { running, retry, waiting };

struct vek_port_flow_t {
    port_state_e port_state = port_state_e::running;
    thread_counter xoff_counter, xon_counter, xon_not_ready_counter, xon_try_skipped_counter;
};

// What the nodes keep beside an instance. Only its thread writes it.
struct alignas(cache_line_bytes) vek_flowcontrol_state_t {
    u32 bg_deq_stepdown = 0;
    u8 current_port = 0;  // the next to be retried
    vek_port_flow_t port[tm_max_ports];
};

// The main thread changes this under the barrier.
struct vek_tm_main_t {
    tm_t* tm[max_tx_threads] = {};  // null until tm_configure
    u8 num_tm = 0;
    u8 cpu_index_to_tm_index[max_threads] = {};
    index_map<u8, max_ports> port_index_to_tm_index;

    bool passthru_mode = false;   // packets go straight to their ports
    u16 bg_deq_count = 40;        // steps of one background dequeue, at most
    u8 bg_deq_stepdown_mask = 0;  // it runs in the loops whose count has none of these bits

    vek_flowcontrol_state_t flowcontrol_state[max_tx_threads];

    std::span<tm_t* const> instances() const { return {tm, num_tm}; }
    tm_t* instance_of(const vlib_main_t& vm) const { return tm[cpu_index_to_tm_index[vm.thread_index]]; }
    vek_port_flow_t& flow_of(u32 port) { return flowcontrol_state[port_index_to_tm_index[port]].port[port]; }
};
extern vek_tm_main_t vek_tm_main;

// Makes the instances and, if the traffic manager is enabled, puts the ports behind them. Called once,
// when the ports have their final numbers.
void tm_configure();

// The thread that steps an instance.
u32 tm_thread(u32 tm_index);

struct tm_port_facts_t {
    int socket;     // negative when unknown
    u32 bandwidth;  // Mb/s; 0 when unknown
};

// The instance for each port, given the socket of each instance's thread: one on the port's socket if
// there is any, and among those the least loaded, the fastest ports being placed first.
std::vector<u8> tm_assign_ports(std::span<const tm_port_facts_t> ports, std::span<const u8> thread_sockets);

}  // namespace fwd
