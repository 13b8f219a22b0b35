// Everything the host keeps for a hardware interface.
#pragma once

#include <deque>
#include <set>
#include <vector>

#include "host/detail/wait.h"
#include "host/device.h"

struct rte_mbuf;

namespace fwd {

// Shared by the threads that the device has no queue of their own for.
struct alignas(cache_line_bytes) tx_queue {
    spin_lock lock;
    u16 number = 0;  // on the device
    std::vector<rte_mbuf*> pending;
    thread_counter packets, bytes, errors;
};

// Written by the one thread that polls the queue.
struct alignas(cache_line_bytes) rx_queue {
    thread_counter packets, bytes, errors, early_discards;
    u32 full_polls = 0;  // in a row
};

// A driver's counter, kept from going down when the driver starts again from 0.
struct monotonic_counter {
    u64 total = 0;
    u64 last_reading = 0;

    void update(u64 reading) {
        total += reading >= last_reading ? reading - last_reading : reading;
        last_reading = reading;
    }
};

struct rx_totals {
    u64 packets = 0, bytes = 0, errors = 0, early_discards = 0;
};

struct port {
    vnet_hw_interface_t hw;
    bool admin_up = false;  // changes under the barrier
    std::deque<rx_queue> rx =
        std::deque<rx_queue>(1);  // by queue on the device; a device that spreads its frames has several
    std::deque<tx_queue> tx;

    std::string driver = "loopback";
    int socket = -1;
    bool device_link = false;
    std::set<mac_addr_t> further_addresses;
    std::set<u32> sub_interfaces;
    monotonic_counter imissed, ierrors, rx_nombuf, oerrors;
    // An af_packet device's sockets, whose kernel drops what their rings have no room for, and the sum.
    std::vector<int> packet_rings;
    u64 packet_ring_drops = 0;
    interface_stats stats_when_cleared{};

    bool has_device() const { return hw.dev_instance != INVALID_INDEX; }
    rx_totals received() const {
        rx_totals sum;
        for (const rx_queue& queue : rx)
            sum = {sum.packets + queue.packets, sum.bytes + queue.bytes, sum.errors + queue.errors,
                   sum.early_discards + queue.early_discards};
        return sum;
    }
    u16 device() const { return static_cast<u16>(hw.dev_instance); }
};

// By hw_if_index. Grows under the barrier.
std::deque<port>& ports();

// interface.cpp: a port that the callbacks hear of once it is complete. A zero address is replaced.
port& add_port(std::string name, mac_addr_t address, u32 tx_queues);
void announce_port(const port& port);

// device.cpp
void apply_admin_state(port& port);

// transmit.cpp
u32 add_output_node(const port& port);
void discard_pending(port& port);

// ethernet.cpp, under the barrier
void ethernet_add_port(u32 sw_if_index);
maybe_error ethernet_add_sub_interface(const vnet_sw_interface_t& sub);
void ethernet_remove_sub_interface(const vnet_sw_interface_t& sub);

// early_discard.cpp
bool efd_enabled();
bool efd_discards(bytes_view frame);

}  // namespace fwd
