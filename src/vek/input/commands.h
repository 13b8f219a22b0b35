// The commands that show what the input node works from.
#pragma once

#include "host/cli.h"

namespace fwd {

// One port's bits, or without a number the table of all ports.
maybe_error show_dpa_port_config(unformat_input_t& in, cli_output& out);

}  // namespace fwd
