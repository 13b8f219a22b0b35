// The decision on an IP packet that is addressed to the router. BFD is recognised, checked and, between
// neighbours, punted at once; everything else goes to the flow lookup. What punt/ip.h asks of the packet
// state holds here too.
#pragma once

#include "dplane/punt/fill.h"

namespace fwd {

// How the packet was found to be the router's.
enum class for_us_path : u8 {
    unicast,
    pass2,
    multicast,        // also IGMP that cannot be routed, and ICMPv6 to a group
    bfd_over_bundle,  // already known to be sound BFD on a bundle's member
};

template <class Header>
packet_disposed punt_process_ip_ing_forus(env_t env, Header& ip, for_us_path path = for_us_path::unicast);

// IPv4 options, or an IPv6 hop-by-hop header.
template <class Header>
FWD_COLD packet_disposed punt_process_ip_ing_options(env_t env, Header& ip, ip_pass pass = ip_pass::first);

// A link-local destination that is neither the interface's nor a neighbour's.
FWD_COLD packet_disposed punt_process_ipv6_ing_ll_lookup_fail(env_t env, ipv6_hdr_st& ip);

// The TTL under the last label has run out, as that of BFD over a TE tunnel is meant to. `dst_leaf_addr` is
// the destination's leaf, or 0.
FWD_COLD packet_disposed punt_process_ipv4_mpls_to_ip_ttl_one(env_t env, ipv4_hdr_st& ip);

// ---- Packets that a tunnel has brought. They are punted whole, and `ip` is the inner header.

template <class Header>
packet_disposed punt_process_gre_decap_ing_forus(env_t env, Header& ip);

// Whether the packet is in the pass for labels under GRE, whose IP packets take the decision below.
inline bool in_gre_mpls_decap(env_t env) {
    return env->flags.in_multipass && env->multipass_param.entry_code == GRE_DECAP_MPLS_ING;
}

template <class Header>
packet_disposed punt_process_gre_mpls_decap_ing_forus(env_t env, Header& ip);

packet_disposed punt_process_nsh_ipv4_ing_forus(env_t env, ipv4_hdr_st& ip);

}  // namespace fwd
