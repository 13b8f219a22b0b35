// Running without real ports or without a control plane.
#pragma once

#include <string>

#include "host/error.h"

namespace fwd {

// "sim": makes loopback ports, and a stream of the recorded packet that waits to be started.
maybe_error dpa_init_simulated_ports();

// "tb_dpa_msg": programs the tables from the test bench's recorded messages.
maybe_error dpa_replay_testbench_messages();

// Replays one file, up to its first failure. Its records are messages whose length counts the header.
maybe_error dpa_init_tb_dpa_msg(const std::string& filename);

}  // namespace fwd
