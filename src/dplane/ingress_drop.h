// Drops at ingress that are charged to the receiving interface as well as to their counter. A packet
// that the control plane injected has no such interface.
#pragma once

#include "npu/drop.h"
#include "npu/family.h"

namespace fwd {

// The whole packet is charged. `uidb_results_ready` says that `ing_uidb` is already this packet's.
FWD_COLD packet_disposed l3_ing_drop(env_t env, counter why,
                                     nfpkt_drop_reason_e reason = NF_DROP_REASON_UNKNOWN,
                                     bool uidb_results_ready = true);

// The pipelines that check a packet before their features see it.
enum class ing_protocol : u8 { ipv4, ipm4, ipv6, mpls };

// For a packet that fails such a check: the interface's monitoring features still get to see it.
FWD_COLD packet_disposed early_drop_packet_ing(env_t env, ing_protocol protocol, counter why,
                                               nfpkt_drop_reason_e reason);

}  // namespace fwd
