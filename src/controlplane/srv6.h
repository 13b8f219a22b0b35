// SRv6: the router's own segments, and routes that are steered along a list of segments.
//
//     set_srv6_source(cp, "fc00::1", "fc00::");
//     cp.route("fc00:0:100::/64", local_sid(cp, SRV6_FUNC_END_DT4, {}, 7).leaf);
//     const auto policy = add_srv6_policy(cp, {"fc00:0:1::", "fc00:0:2::"});
//     cp.route("10.1.0.0/16", srv6_service_leaf(cp, SRV6_FUNC_T_ENCAPS_RED, "fc00:0:9::",
//                                               {policy.along(path.load_entry())}));
//
// Every segment that the router imposes starts with the first five bytes of the locator block, and ends in
// five zero bytes.
#pragma once

#include "controlplane/control_plane.h"
#include "tables/srv6/logical.h"
#include "tables/srv6/physical.h"

namespace fwd {

void set_srv6_source(control_plane& cp, const std::string& source, const std::string& locator_block);

struct cp_srv6_policy {
    cp_entry<HVY_TID_SRV6_SIDA> list;
    u32 counters;  // what was encapsulated

    // A next hop that is reached through these segments.
    nrldi_entry_st along(nrldi_entry_st hop) const;
};

// At most four segments, in the order of the journey. `function` is for a transit route to follow.
cp_srv6_policy add_srv6_policy(control_plane& cp, const std::vector<std::string>& segments,
                               srv6_function_type function = SRV6_FUNC_NONE);

// A leaf with that behaviour over these next hops, and a recursive one that also names a service's segment.
ip_leaf_st srv6_leaf(control_plane& cp, srv6_function_type function, const std::vector<nrldi_entry_st>& hops);
ip_leaf_st srv6_service_leaf(control_plane& cp, srv6_function_type function, const std::string& service,
                             const std::vector<nrldi_entry_st>& hops);

struct cp_local_sid {
    ip_leaf_st leaf;
    u32 counters;  // what arrived
};

// End and End.DT have no next hops, but look the packet up in `vrf`.
cp_local_sid local_sid(control_plane& cp, srv6_function_type function,
                       const std::vector<nrldi_entry_st>& hops, u16 vrf = 0);

}  // namespace fwd
