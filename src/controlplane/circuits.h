// Attachment circuits and cross-connects.
//
//     cross_connect(cp, port0, cp.add_vlan(port1, 20));            // both ways
//     set_egress_tags(vlan20, tag_operations(vlan_ops_st::push_1_tag), {20});
//
//     cp_xid end = add_circuit(cp, port2);                         // one end, for a cross-connect or a
//     bridge end.set(xid_log_f::unbound, 1); connect_to(port3, end.raw());                                //
//     one way
#pragma once

#include "controlplane/bundles.h"
#include "tables/xid/logical.h"
#include "wire/ethernet.h"

namespace fwd {

using xid_log_f = hvx_l2_np_ttf_xid_res_st;

// The record of a bridge port, or of an end of a cross-connect.
struct cp_xid : cp_entry<HVY_TID_XID> {
    // As other tables and the fabric name it.
    u32 raw() const;
};

// A record of that type, balanced by flow, to be filled in.
xid_log_f xid_record(hvx_l2_np_ttf_xid_type_en type);
cp_xid add_xid(control_plane& cp, const xid_log_f& record);

// These give the interface its Layer 2 form, and a record that leads out of it.
cp_xid add_circuit(control_plane& cp, cp_interface& interface);
cp_xid add_circuit(control_plane& cp, const cp_bundle& bundle);

// The record that leads into a pseudowire. `transport` is a leaf over the labelled hops to its far end.
cp_xid add_pseudowire(control_plane& cp, u32 vc_label, const ip_leaf_st& transport,
                      bool control_word = false);

// All that `from` receives goes to that destination.
void connect_to(cp_interface& from, u32 raw_xid);

// Answers the records that lead out of `a` and out of `b`.
std::pair<cp_xid, cp_xid> cross_connect(control_plane& cp, cp_interface& a, cp_interface& b);

struct cp_tag {
    u16 tci = 0;
    u16 tpid = ETHERTYPE_VLAN;
};

// The tags are those to be pushed or translated to, outermost first.
void set_ingress_tags(cp_interface& circuit, vlan_ops_st operations, cp_tag first = {}, cp_tag second = {});
void set_egress_tags(cp_interface& circuit, vlan_ops_st operations, cp_tag first = {}, cp_tag second = {});

// tag_operations(vlan_ops_st::pop_1_tag, vlan_ops_st::translate_1st_tag)
vlan_ops_st tag_operations(auto... fields) {
    vlan_ops_st operations{};
    (operations.set(fields, 1), ...);
    return operations;
}

}  // namespace fwd
