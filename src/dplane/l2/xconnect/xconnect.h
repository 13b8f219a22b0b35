// Cross-connects: all that enters a circuit goes to one destination, which is another circuit, a bundle or
// a pseudowire. Each way in takes the frame to the end of its stage, tail work included. The step that
// finds the destination, `vpws_ing_part2`, serves others too: see entries.h.
#pragma once

#include "npu/drop.h"

namespace fwd {

// From a circuit: one without any feature, any other, and by way of the control pipeline.
void vpws_ing_racetrack(env_t env);
void vpws_ing(env_t env);
void l2_ctrl_fwd_vpws(env_t env);

// An interworking circuit sends on only the IPv4 packet of a frame. The control plane answers ARP.
packet_disposed l2_ing_ipiw(env_t env);

// From the fabric: a frame, and such a packet.
void vpws_egr(env_t env);
void vpws_egr_xc_ac_ip(env_t env);

}  // namespace fwd
