/*
 * A bundle is an interface without a port of its own, an info record at the bundle's number and a
 * run of member records that the info record points to. Paths over it are made as for any
 * interface and then turned from a queue to the bundle.
 */
#include "controlplane/bundles.h"

namespace fwd {

cp_bundle add_bundle(control_plane& cp, u16 lag_id, const std::vector<const cp_port*>& ports,
                     const interface_options& options) {
    using info_f = hvx_lag_tbl_info_t;
    using member_f = hvx_lag_mem_st;
    cp_bundle bundle{cp.add_unbound_interface(options)};

    // The members need a run without gaps, because the info record holds just its start and
    // length. With first at 40 and three ports they lie at 40, 41 and 42.
    const u32 first = cp.allocate(HVY_TID_LAG, ports.size());
    for (const cp_port* port : ports)
        bundle.members.push_back(cp.write<HVY_TID_LAG>(
            first + bundle.members.size(),
            member_f{}.set(member_f::np_local, 1).set(member_f::np_port_id, port->index)));
    bundle.info =
        cp.write<HVY_TID_LAG_INFO>(lag_id, info_f{}
                                               .set(info_f::valid_globalMemTable, 1)
                                               .set(info_f::numMemberGlobalTbl, ports.size())
                                               .set(info_f::dynGlobalMemTblPtr, hvx_lptr_t::of(first)));

    cp_interface& interface = bundle.interface;
    interface.ingress.set(uidb_ing_l3_st::bundle_int, 1);
    interface.l2_ingress.set(uidb_ing_l2_st::bundle_int, 1);
    interface.egress.set(uidb_egr_l3_st::bundle_int, 1).set(uidb_egr_l3_st::portid_or_lagid, lag_id);
    // The Layer 2 form carries the same two fields, so that the bundle can also become a circuit.
    interface.l2_egress.copy(interface.egress, uidb_egr_l2_st::bundle_int, uidb_egr_l2_st::portid_or_lagid);
    interface.write();
    return bundle;
}

cp_path bundle_path(control_plane& cp, const cp_bundle& bundle, const mac_addr_t& neighbour, u16 mtu) {
    return bundle_path(cp, bundle, bundle.interface, neighbour, mtu);
}

cp_path bundle_path(control_plane& cp, const cp_bundle& bundle, const cp_interface& on,
                    const mac_addr_t& neighbour, u16 mtu) {
    cp_path path = cp.path(on, neighbour, mtu);
    path.rx.record.set(rx_adj_st::rx_LAG_adj, 1);
    // This field holds either a queue or a bundle number, and rx_LAG_adj, set just before, tells
    // which.
    path.rx.set(rx_adj_st::vqi_or_lagid / vqi_or_lagid_st::lag_id, bundle.info.index);
    return path;
}

}  // namespace fwd
