// A packet for one of the router's own addresses is offered to each kind of tunnel that may end here, and
// then to the control plane. `ifhandle` and `vrf` are where it was received.
#pragma once

#include "npu/env.h"

namespace fwd {

feature_rc_e feature_callout_ip_ing_forus(env_t env, ipv4_hdr_st& ip, u32 ifhandle, u16 vrf,
                                          bool bfd_over_bundle);
feature_rc_e feature_callout_ip_ing_forus(env_t env, ipv6_hdr_st& ip, u32 ifhandle, u16 vrf,
                                          bool bfd_over_bundle);

// For one that a GRE or IP-in-IP tunnel has brought. Only IPv6 may be a tunnel's packet in its turn.
feature_rc_e feature_callout_gre_decap_ing_forus(env_t env, ipv4_hdr_st& ip);
feature_rc_e feature_callout_gre_decap_ing_forus(env_t env, ipv6_hdr_st& ip);

}  // namespace fwd
