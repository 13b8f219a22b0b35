// Bundles, as far as sending goes.
//
//     auto bundle = add_bundle(cp, 7, {&cp.port(1), &cp.port(2)});
//     cp.route("10.1.0.0/16", {bundle_path(cp, bundle, neighbour)});  // a group: a leaf knows no bundle
//     bundle.members[0].set(hvx_lag_mem_st::np_local, 0);
//     cp.route("10.2.0.0/16", {bundle_path(cp, bundle, cp.add_vlan(bundle.interface, 30), neighbour)});
#pragma once

#include "controlplane/control_plane.h"
#include "tables/lag/logical.h"

namespace fwd {

struct cp_bundle {
    cp_interface& interface;
    cp_entry<HVY_TID_LAG_INFO> info;  // at the bundle's number
    std::vector<cp_entry<HVY_TID_LAG>> members;
};

// Each port must have its main interface, which gives it its queues.
cp_bundle add_bundle(control_plane& cp, u16 lag_id, const std::vector<const cp_port*>& ports,
                     const interface_options& options = {});

cp_path bundle_path(control_plane& cp, const cp_bundle& bundle, const mac_addr_t& neighbour, u16 mtu = 1500);
// By a sub-interface of the bundle.
cp_path bundle_path(control_plane& cp, const cp_bundle& bundle, const cp_interface& on,
                    const mac_addr_t& neighbour, u16 mtu = 1500);

}  // namespace fwd
