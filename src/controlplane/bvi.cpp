/*
 * A routed interface and a port of the bridge domain are made to point at each other. The
 * interface comes first, for the port's record holds its index, and its egress record is filled
 * once the port has a name.
 */
#include "controlplane/bvi.h"

namespace fwd {

cp_bvi add_bvi(control_plane& cp, u32 bd_id, const mac_addr_t& mac, const interface_options& options) {
    cp_interface& interface = cp.add_unbound_interface(options);
    const cp_xid port = add_xid(cp, xid_record(HVX_L2_NP_TTF_XID_BVI_TYPE)
                                        .set(xid_log_f::vpls_service, 1)
                                        .set(xid_log_f::bd_id, bd_id)
                                        .set(xid_log_f::bvi::uidb_index, interface.uidb_index));
    using f = uidb_egr_l3_st;
    interface.egress.set(f::egr_bvi_intf, 1)
        .set(f::bvi_xid, port.raw())
        .set(f::bvi_bd_id, bd_id)
        .set(f::bvi_smac, mac);
    interface.write();

    using by_handle = uidb_ifh_2_uidb_log_st;
    // Leads from the interface's handle to its index, with the mark of a BVI.
    cp.insert<HVY_TID_IFH2UIDB>(
        interface.handle,
        by_handle{}.set(by_handle::bvi, 1).set(by_handle::uidb_index, interface.uidb_index));
    return {interface, port};
}

}  // namespace fwd
