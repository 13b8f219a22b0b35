/*
 * Layer 2 forwarding is put together from XID records, which say where a frame leaves, and
 * interface records, which say where a received frame goes. Making a circuit turns its interface
 * to Layer 2 and adds the XID that leads out of it. connect_to() then puts the raw name of one XID
 * into the ingress record of another interface. Tag changes belong to the interface, not to the
 * XID.
 */
#include "controlplane/circuits.h"

namespace fwd {
namespace {

void make_layer2(cp_interface& interface) {
    // Set before the write, so that the records are written with the interface already marked as
    // Layer 2. Code that picks a record by this flag, as apply_acl() does, has to run after it.
    interface.layer2 = true;
    interface.write();
}

template <class Record>
void put_tags(Record& record, vlan_ops_st operations, cp_tag first, cp_tag second) {
    record.set(Record::vlan_ops, operations)
        .set(Record::vlan1_tpid, first.tpid)
        .set(Record::vlan1_tag, first.tci)
        .set(Record::vlan2_tpid, second.tpid)
        .set(Record::vlan2_tag, second.tci);
}

}  // namespace

// What any card may have to reach is global.
u32 cp_xid::raw() const {
    // The name is worked out from the type in the record, so the type must be set before. A plain
    // circuit gets its bare index, a bundle adds global and lag, both kinds of pseudowire add
    // global and pw, and a BVI or VNI adds global alone.
    const hvx_l2_np_ttf_xid_type_en type = record[xid_log_f::type];
    const bool bundle = type == HVX_L2_NP_TTF_XID_BUNDLE_TYPE;
    const bool pw = type == HVX_L2_NP_TTF_XID_PW_NO_CW_TYPE || type == HVX_L2_NP_TTF_XID_PW_CW_TYPE;
    return xid_t::of(index)
        .set(xid_t::global, type != HVX_L2_NP_TTF_XID_AC_TYPE)
        .set(xid_t::lag, bundle)
        .set(xid_t::pw, pw)[xid_t::raw];
}

xid_log_f xid_record(hvx_l2_np_ttf_xid_type_en type) {
    return xid_log_f{}.set(xid_log_f::type, type).set(xid_log_f::lb_flow_based, 1);
}

cp_xid add_xid(control_plane& cp, const xid_log_f& record) { return {cp.add<HVY_TID_XID>(record)}; }

cp_xid add_circuit(control_plane& cp, cp_interface& interface) {
    make_layer2(interface);
    // The main interface's handle is read from the ingress record, as the circuit may be a
    // sub-interface, whose own handle is another one.
    return add_xid(
        cp, xid_record(HVX_L2_NP_TTF_XID_AC_TYPE)
                .set(xid_log_f::local::uidb_index, interface.uidb_index)
                .set(xid_log_f::main_int_ifh, interface.l2_ingress[uidb_ing_l2_st::uidb_ifhandle_main]));
}

cp_xid add_circuit(control_plane& cp, const cp_bundle& bundle) {
    make_layer2(bundle.interface);
    return add_xid(cp, xid_record(HVX_L2_NP_TTF_XID_BUNDLE_TYPE)
                           .set(xid_log_f::lag::uidb_index, bundle.interface.uidb_index)
                           .set(xid_log_f::lag::lag_id, bundle.info.index)
                           .set(xid_log_f::main_int_ifh, bundle.interface.handle));
}

cp_xid add_pseudowire(control_plane& cp, u32 vc_label, const ip_leaf_st& transport, bool control_word) {
    constexpr u32 pairs = 9;
    using f = xid_log_f::pw;
    // The label goes into the XID, while the transport leaf becomes an entry of its own that the
    // XID points to. The control word changes nothing but the type.
    return add_xid(cp,
                   xid_record(control_word ? HVX_L2_NP_TTF_XID_PW_CW_TYPE : HVX_L2_NP_TTF_XID_PW_NO_CW_TYPE)
                       .set(f::vc_output_label, vc_label)
                       .set(f::l2vpn_ldi_ptr, cp.add<HVY_TID_L2VPN_LDI>(transport).handle())
                       .set(f::imp_pw_stats_ptr, hvx_lptr_t::of(cp.allocate_counters(pairs))));
}

void connect_to(cp_interface& from, u32 raw_xid) {
    const xid_t xid = xid_t::of(raw_xid);
    // The lag and pw bits are in the raw name already and are repeated in fields of their own, so
    // all three must come from the same XID. Clearing bd_lkup_bit takes the interface out of the
    // bridge lookup that cp_bridge::add() turns on.
    from.l2_ingress.set(uidb_ing_l2_st::bd_lkup_bit, 0)
        .set(uidb_ing_l2_st::vpws_dest_lag_bit, xid[xid_t::lag])
        .set(uidb_ing_l2_st::vpws_dest_pw_bit, xid[xid_t::pw]);
    from.set(uidb_ing_l2_st::vpws_dxid, raw_xid);
}

std::pair<cp_xid, cp_xid> cross_connect(control_plane& cp, cp_interface& a, cp_interface& b) {
    // Both records must exist before either side is connected, since each interface is given the
    // name of the other's: what a receives leaves by out_of_b.
    const cp_xid out_of_a = add_circuit(cp, a), out_of_b = add_circuit(cp, b);
    connect_to(a, out_of_b.raw());
    connect_to(b, out_of_a.raw());
    return {out_of_a, out_of_b};
}

void set_ingress_tags(cp_interface& circuit, vlan_ops_st operations, cp_tag first, cp_tag second) {
    // The tags go in first, because make_layer2() does the writing. An interface that was not yet
    // a circuit takes its Layer 2 form here, but gets no XID.
    put_tags(circuit.l2_ingress, operations, first, second);
    make_layer2(circuit);
}

void set_egress_tags(cp_interface& circuit, vlan_ops_st operations, cp_tag first, cp_tag second) {
    put_tags(circuit.l2_egress, operations, first, second);
    make_layer2(circuit);
}

}  // namespace fwd
