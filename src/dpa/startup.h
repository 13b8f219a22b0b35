// The agent's own start-up, the last step of the plug-in's.
#pragma once

#include <string_view>

#include "host/error.h"

namespace fwd {

extern const std::string_view hvxplane_build_time, hvxplane_build_date, hvxplane_build_file;

// Does nothing unless the "agent" section has turned the agent on.
maybe_error dpa_input_init();

// Readies what the message handlers stand on. It runs at start-up, and again once connected, because
// the tables' initial contents have overwritten the index queues in between.
void dpa_init_rx_msg();

}  // namespace fwd
