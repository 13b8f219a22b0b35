// The test bench runs the data plane from the files of one directory, with no network and, if wanted, no
// control plane: table images and packets go in, and records of the packets come out (docs/testbench.md).
#pragma once

#include <atomic>

#include "base/types.h"
#include "host/error.h"

namespace fwd {

// What the agent needs to know as well is in `plane_settings.testbench`.
struct tb_input_main_t {
    bool log_en;                       // output records are written
    bool pkt_full_baf_hdr;             // line packets bring an ingress header ...
    bool pkt_simple_override_baf_hdr;  // ... and its marks replace the interface's
    bool bypass_vrrp;                  // whatever address a frame is sent to is the port's
    bool idle;                         // the packets flow at once, and the host ends after the last
    std::atomic<u32> pkts_processed;   // tells the main thread that the flow has begun
};
inline tb_input_main_t tb_input_main;

// Loads the tables and lists the packets, before the agent starts. Does nothing without a directory.
maybe_error tb_input_init();

}  // namespace fwd
