// Translates MAC entries, on their own and in the mailboxes.
#include "tables/leaf/physical.h"
#include "tables/mac/logical.h"
#include "tables/mac/physical.h"
#include "tables/mac/tables.h"
#include "tables/translate/frame.h"
#include "tables/xid/physical.h"

namespace fwd {
namespace {

using key_log = hvx_l2_np_ttf_fib_key_st;
using from = hvx_l2_np_ttf_fib_res_st;
using f = l2_ufib_st;

trans_layer_rc hvx_xlate_l2_smac_key(const key_log& in, l2_ufib_key_st& out) {
    out.copy(in, l2_ufib_key_st::bd_id).set(l2_ufib_key_st::mac, in[key_log::smac]);
    return OK_pushHW;
}

void put_destination(const from& in, l2_ufib_st& out) {
    if (in[from::bvi]) {
        out.set(f::bvi, 1).set(f::uidb_index, in[from::bvi_uidb_index]);
        return;
    }
    const xid_t xid = xid_t::of(in[from::XID]);
    out.set(f::xid, in[from::XID]);
    if (xid[xid_t::global]) out.copy(xid, f::pw, f::lag);
}

u32 evpn_label_of(const from& in) { return in[from::evpn_label / mpls_label_type::output_label_id]; }

void put_evpn(const from& in, l2_ufib_st& out, handle_resolver resolve) {
    out.set(f::evpn_rmt_mac, 1).set(f::pw, 1).copy(in, f::etree_leaf, f::evpn_multi_home);
    if (in[from::evpn_multi_home])
        out.set(f::service::int_label_key, label_ufib_leaf_index(evpn_label_of(in), false));
    else
        out.set(f::service::evpn_label, mpls_label_st::of(evpn_label_of(in), true))
            .set(f::service::evpn_ldi_ptr, resolve(L2VPN_LDI_STR, in[from::evpn_ldi_ptr]));
}

void put_vxlan(const from& in, l2_ufib_st& out) {
    out.copy(in, f::vni, f::vxlan_mac_mh)
        .set(f::l3_pexa_vni, in[from::pexa_vni])
        .set(f::service::tnnl_vrf, in[from::vni_tnnl_vrf]);
    if (in[from::vxlan_mac_mh])
        out.set(f::service::int_label_key, label_ufib_leaf_index(evpn_label_of(in), true));
    else
        out.set(f::service::tnnl_dip, in[from::vni_tnnl_dip]);
}

trans_layer_rc hvx_xlate_l2_smac_rslt(const from& in, l2_ufib_st& out, handle_resolver resolve) {
    out.copy(in, f::evpn_lrn_from_inj, f::evpn_local_lrn, f::move_count, f::thresh_mac_secure,
             f::mac_secure_actions, f::mac_secure_enable, f::evpn, f::filter, f::static_mac, f::timestamp,
             f::bd_learn_key, f::xid_learn_key)
        .set(f::global_xid, in[from::global_XID])
        .set(f::hybrid_mac, in[from::evpn_hybrid_mac])
        .set(f::local, in[from::learned_local])
        .set(f::xid_learn_ptr, resolve(XID_LEARN_COUNT_STR, in[from::xid_stats_ptr]));
    put_destination(in, out);
    if (in[from::evpn_evi_rmt]) put_evpn(in, out, resolve);
    if (in[from::vni]) put_vxlan(in, out);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_l2_mbx_host_to_np_rslt(const hvx_l2_mbx_host_to_np_res_st& in,
                                                l2_mbx_host_to_np_st& out, handle_resolver resolve) {
    const key_log key = in[hvx_l2_mbx_host_to_np_res_st::key];
    out.copy(key, f::request::bd_id, f::request::add_mac, f::request::invalid)
        .set(f::mac, key[key_log::smac]);
    return hvx_xlate_l2_smac_rslt(in[hvx_l2_mbx_host_to_np_res_st::result], out, resolve);
}

trans_layer_rc hvx_xlate_l2_mbx_np_to_host_rslt(const hvx_l2_mbx_np_to_host_res_st& in,
                                                l2_mbx_np_to_host_st& out) {
    using slot = l2_mbx_np_to_host_st;
    out.copy(in, slot::evpn_lrn_from_inj, slot::evpn_mac_add, slot::evpn_mac_delete, slot::evpn_mac_move,
             slot::evpn_bd_id, slot::evpn_mac, slot::xid_learn_key, slot::bd_learn_key, slot::evpn_xid)
        .set(slot::sip, in[hvx_l2_mbx_np_to_host_res_st::vni_tnnl_dip])
        .set(slot::vrf_id, in[hvx_l2_mbx_np_to_host_res_st::vni_tnnl_vrf]);
    return OK_pushHW;
}

constexpr dispatch_row rows[] = {
    dispatch<mac_tables, L2_SMAC_STR, hvx_xlate_l2_smac_key, hvx_xlate_l2_smac_rslt>,
    dispatch<mac_tables, L2_MBX_HOST_TO_NP_STR, hvx_int_key_xlate, hvx_xlate_l2_mbx_host_to_np_rslt>,
    dispatch<mac_tables, L2_MBX_NP_TO_HOST_STR, hvx_int_key_xlate, hvx_xlate_l2_mbx_np_to_host_rslt>,
};

}  // namespace

dispatch_rows mac_rows() { return rows; }

}  // namespace fwd
