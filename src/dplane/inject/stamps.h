// What an inject's feature header asks of the clock. A header of the wrong size drops the packet.
#pragma once

#include "dplane/inject/inject.h"

namespace fwd {

// Notes a timing packet's request for the step that transmits it. The offset in the request counts from
// `skipped` bytes behind the place that this step will stamp from.
func_rc_e process_cmn_timing_inject(env_t env, const injected_packet& packet, u32 skipped = 0);

// Stamps a service-level probe.
func_rc_e process_ipsla_inject(env_t env, const injected_packet& packet);

// Stamps a CFM frame that has a request, behind its Layer 2 header.
func_rc_e stamp_cfm_frame(env_t env, const injected_packet& packet, u32 l2_length);

}  // namespace fwd
