// The ways into IP unicast ingress. Each takes the packet to its end: across the fabric, into a further
// pass, to the control plane or to a drop.
#pragma once

#include "npu/family.h"
#include "npu/transmit.h"

namespace fwd {

enum class ip_ing_path : u8 { main, bvi };

// For a sound packet that may be forwarded, on an interface of the global VRF that has no feature.
template <class Family>
void ip_ing_racetrack(env_t env);

// For a sound packet on any other interface.
template <class Family>
void ip_ing_perf(env_t env, bool global_feature_enabled);

// For any packet. One that comes from a bridge domain brings its QoS state along.
template <class Family>
void ip_ing_nonperf(env_t env, ip_ing_path path);

// For the packet `l2_hdr_len` bytes in, which the interface of the tunnel in `gre_decap` receives.
template <class Family>
void ip_ing_from_tunnel(env_t env);

// For a packet that an overlay has built or uncovered, and that has its hash and QoS state. It takes the
// route to `towards`, and keeps its TTL. Tail processing is the caller's.
void ipv4_pass2_ing(env_t env, ipv4_hdr_st& ip, ipv4_addr_t towards, u16 vrf, u32 ifhandle);

// For the IPv4 packet that a VXLAN encapsulation has just built, in the VRF of `ing_uidb`. Tail processing
// is the caller's.
void ipv4_ing_from_vni(env_t env, ipv4_hdr_st& ip);

// For the IPv6 packet of `frame`, which lay under a label with this TTL, in `vrf_id`. The fabric header is
// begun. With RC_SUCCESS the frame is complete, and the caller's to send.
func_rc_e ipv6_mpls_to_ip_ing(env_t env, ipv6_hdr_st& ip, u8 label_ttl, u32 ifhandle, transmit_st& frame);

// The same for IPv4, by the TTL that the label had left after this hop.
func_rc_e ipv4_mpls_to_ip_ing(env_t env, ipv4_hdr_st& ip, u8 ttl_left, u32 ifhandle, transmit_st& frame);

}  // namespace fwd
