// A TCAM rule as the control plane sent it, in hexadecimal.
#pragma once

#include <string>
#include <vector>

#include "tables/tcam/logical.h"

namespace fwd {

// Value and mask in turns, then the result, 32 bytes a line. The lines have no ends.
std::vector<std::string> vmr_lines(const superkey_vmr_t& vmr);

}  // namespace fwd
