// The punts of packets that an access list logs, or denies and wants an ICMP error for.
#pragma once

#include "dplane/punt/fill.h"

namespace fwd {

// The kind of interface and traffic that the list is applied to.
enum class acl_log_point : u8 { l3, multicast, l2 };

// The control plane gets the frame as it came: with the Layer 2 header that `classify` has saved,
// `orig_ttl_or_hlim` and `orig_dscp`.
template <class Header>
FWD_COLD packet_disposed punt_process_acl_ing(env_t env, Header& ip, acl_log_point point,
                                              hvx_punt_reason reason = PUNT_ACL_LOG);

// At egress it gets the packet at `network_start` as it stands, whether routed, bridged or bound for a
// tunnel.
template <class Family>
FWD_COLD packet_disposed punt_process_acl_egr(env_t env, hvx_punt_reason reason = PUNT_ACL_LOG);

template <class Family>
FWD_COLD packet_disposed punt_process_acl_egr_ipmc(env_t env, hvx_punt_reason reason = PUNT_ACL_LOG);

// Only a packet that has been disposed to IP is logged.
FWD_COLD void punt_process_acl_egr_mpls_L3(env_t env);

FWD_COLD packet_disposed punt_process_acl_egr_ip_nhindex(env_t env);

}  // namespace fwd
