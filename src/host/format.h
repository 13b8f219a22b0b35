// Packet bytes as text, for traces. Addresses are in base/text.h.
#pragma once

#include <string>

#include "base/types.h"

namespace fwd {

// Two digits a byte. More than 32 bytes come as lines of 32, each after its offset.
std::string format_hex_bytes(bytes_view bytes);

}  // namespace fwd
