// The requests that concern the connection itself and no table.
#pragma once

#include "dpa/agent.h"

namespace fwd {

dpa_handler dpa_handle_hello, dpa_handle_heartbeat, dpa_handle_capability;

// Lets the control plane provoke the failures that it must be able to detect.
dpa_handler dpa_handle_test;

// A DPA_ERROR from the control plane, which is never answered.
dpa_handler dpa_handle_error;

}  // namespace fwd
