// The passes that share the Layer 3 egress code. Each step keeps, beside its body, the table of what
// differs between them.
#pragma once

#include "npu/family.h"

namespace fwd {

enum class egr_pass : u8 {
    // These send an IP packet through the second half.
    ipv4,
    ipv6,
    gre_v4_encap,
    gre_v6_encap,
    srv6_end_v4,
    srv6_end_v6,
    srv6_encap_v4,  // IPv4 inside, IPv6 outside
    srv6_encap_v6,

    netflow,  // only finds the output for a flow record, and never drops the packet

    // These send a labelled packet.
    mpls,
    l2flood,
    p2mp,
    p2mp_vpls,
    pwhe_encap,

    // These send the copies of an IP multicast packet.
    ipm4,
    ipm6,
};

// The packet is the one that was routed, and no tunnel's.
constexpr bool is_native(egr_pass pass) { return pass <= egr_pass::ipv6; }
constexpr bool is_gre(egr_pass pass) {
    return pass == egr_pass::gre_v4_encap || pass == egr_pass::gre_v6_encap;
}
constexpr bool is_srv6(egr_pass pass) {
    return pass >= egr_pass::srv6_end_v4 && pass <= egr_pass::srv6_encap_v6;
}
constexpr bool is_labelled(egr_pass pass) { return pass >= egr_pass::mpls && pass <= egr_pass::pwhe_encap; }

}  // namespace fwd
