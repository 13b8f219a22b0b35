// What reaches the flow lookup without a unicast route to the router: IS-IS, and PIM inside a multicast
// tree.
#pragma once

#include "npu/drop.h"

namespace fwd {

// From `input_ifh`, a Layer 3 interface.
packet_disposed punt_clns_ing(env_t env);

// The same out of a GRE tunnel, `l2_hdr_len` bytes into the packet, which is punted whole.
packet_disposed punt_gre_decap_clns_ing(env_t env);

// A PIM packet of either family behind the GRE header or the labels that `mvpn_decap_data` describes.
void punt_mvpn_pim_all(env_t env);

}  // namespace fwd
