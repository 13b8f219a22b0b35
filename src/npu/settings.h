// What the start-up configuration says that the packet path needs to know. It is written before the
// workers forward and only read from then on.
#pragma once

#include <string>

#include "base/types.h"

namespace fwd {

struct plane_settings_t {
    bool active;              // the agent has started in connected mode, so punts have somewhere to go
    bool agent_connect;       // the "agent" section turned the agent on
    bool sim;                 // simulated ports; punts go to the loopback address
    bool tm_enabled;          // output passes through the traffic manager
    bool two_stage_nodes;     // the plain packet too takes both stage nodes, not the plain way
    bool general_input;       // the plain frame too takes the general decode of "vek-input"
    bool lite_mode;           // reduced table sizes
    bool tb_dpa;              // recorded messages are replayed in place of a connection ...
    bool tb_test_remove_dpa;  // ... and so is their removal
    u32 vekfib_mem_pool;      // MiB of prefix-tree pages; 0 for the default
    u32 virt_speed;           // Gb/s reported for virtual ports; 0 when not given

    // From the "testbench" section.
    struct {
        bool active;
        bool pkt_baf;        // every recorded line packet brings its own ingress header
        u32 perf;            // performance mode: how often each packet is sent
        std::string simout;  // the directory of its files
    } testbench;
};

inline plane_settings_t plane_settings;

}  // namespace fwd
