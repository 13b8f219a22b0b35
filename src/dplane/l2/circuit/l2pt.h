// Layer 2 protocol tunnelling: a customer's spanning-tree and discovery frames cross the provider's network
// under another destination address, so that its bridges do not act on them. Nothing else of a frame changes.
#pragma once

#include <optional>

#include "wire/ethernet.h"

namespace fwd {

// The address that a tunnelled frame had; none for any other frame.
std::optional<mac_addr_t> l2_l2pt_decap_parse(bytes_view frame);

// Both leave alone a frame that is not for them.
void l2pt_encapsulate(bytes_span frame);
void l2pt_decapsulate(bytes_span frame);

}  // namespace fwd
