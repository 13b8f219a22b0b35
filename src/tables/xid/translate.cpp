// Translates attachment identifiers: a part for each kind, then what all kinds have.
#include "tables/leaf/physical.h"
#include "tables/translate/chain.h"
#include "tables/xid/logical.h"
#include "tables/xid/tables.h"

namespace fwd {
namespace {

using from = hvx_l2_np_ttf_xid_res_st;
using f = xid_result_st;

trans_layer_rc hvx_xlate_xid_key(const hvx_l2_np_ttf_xid_key_st& in, u32& out) {
    const auto type = in[hvx_l2_np_ttf_xid_key_st::key_type];
    const xid_t xid = xid_t::of(in[hvx_l2_np_ttf_xid_key_st::xid_ref]);
    if (type == HVX_L2_NP_TTF_XID_UNKNOWN_TYPE || type > HVX_L2_NP_TTF_XID_VNI_TYPE) return Not_OK;
    if (xid[xid_t::stack] && !xid[xid_t::pool]) return Not_OK;
    out = xid.table_index();
    return OK_pushHW;
}

void put_stp_state(const from& in, xid_result_st& out) {
    out.copy(in, f::ing_stp_blocked, f::egr_stp_blocked);
}

// An attachment circuit, on a port or on a bundle.
void put_circuit(const from& in, xid_result_st& out) {
    using local = f::info::local;
    const auto remote = in[from::remote_type];
    const bool remote_pw =
        remote == HVX_L2_NP_TTF_XID_PW_NO_CW_TYPE || remote == HVX_L2_NP_TTF_XID_PW_CW_TYPE;
    put_stp_state(in, out);
    out.copy(in, f::learn_only, local::main_int_ifh, local::msti)
        .set(local::uidb_index, in[from::local::uidb_index])
        .set(local::vpws_remote_pw, remote_pw && !in[from::vpls_service]);
}

void put_port(const from& in, xid_result_st& out) {
    put_circuit(in, out);
    out.set(f::local_ac, 1).set(f::info::local::vqi_voq, in[from::local::vqi]);
}

void put_bundle(const from& in, xid_result_st& out) {
    using lag = f::info::lag;
    put_circuit(in, out);
    out.set(f::link_bundle, 1)
        .set(lag::lag_id, in[from::lag::lag_id])
        .set(lag::hash_ext, in[from::lag::hash_ext])
        .set(lag::lag_raw_hash, in[from::lag::lb_hash_value]);
}

template <class View>
void put_pw_hashes(const from& in, xid_result_st& out) {
    using hashes = from::pw_hashes;
    out.set(View::l3_raw_hash, in[hashes::vc_label_raw_hash])
        .set(View::lag_raw_hash, in[hashes::lag_selector])
        .set(View::rldih, in[hashes::r_ldi_selector])
        .set(View::hash_ext, in[hashes::hash_ext]);
}

void put_pseudowire(const from& in, xid_result_st& out, handle_resolver resolve) {
    using pw = f::info::pw;
    put_stp_state(in, out);
    put_pw_hashes<pw>(in, out);
    out.set(f::pw, 1)
        .set(pw::vc_label, mpls_label_st::of(in[from::pw::vc_output_label], true))
        .set(pw::imp_pw_stats_ptr, resolve(DYN_STATS_STR, in[from::pw::imp_pw_stats_ptr]));
    const u32 int_label = in[from::pw::evpn_int_label / mpls_label_type::output_label_id];
    if (in[from::vpws_evpn_mh])
        out.set(pw::int_label_key, label_ufib_leaf_index(int_label, false));
    else
        out.set(pw::l2vpn_ldi_ptr, resolve(L2VPN_LDI_STR, in[from::pw::l2vpn_ldi_ptr]));
}

void put_head_end(const from& in, xid_result_st& out) {
    using pwhe = f::info::pwhe;
    put_stp_state(in, out);
    put_pw_hashes<pwhe>(in, out);
    out.set(f::pwhe, 1)
        .set(pwhe::uidb_index, in[from::pwhe::uidb_index])
        .set(pwhe::vc_label, label_word(in[from::pwhe::vc_output_label]))
        .set(pwhe::vc_ll, label_word(in[from::pwhe::pwhe_int_label]))
        .set(pwhe::egress_np_port, in[from::pwhe::egress_np_port]);
}

// The last three kinds have no hashes of their own to balance by.

void put_evpn(const from& in, xid_result_st& out, handle_resolver resolve) {
    out.set(f::pw, 1)
        .set(f::virtual_xid, 1)
        .set(f::lb_hash_sel, 0)
        .set(f::info::evpn::evpn_stats_ptr, resolve(DYN_STATS_STR, in[from::evpn::evpn_stats_ptr]));
}

void put_bvi(const from& in, xid_result_st& out) {
    out.set(f::lb_hash_sel, 0).set(f::info::bvi::uidb_index, in[from::bvi::uidb_index]);
}

bool put_vni(const from& in, xid_result_st& out, handle_resolver resolve) {
    using vni = f::info::vni;
    put_stp_state(in, out);
    out.set(f::vni, 1)
        .set(f::lb_hash_sel, 0)
        .set(vni::vni_type, in[from::vni::vni_type])
        .set(vni::base_stats_ptr, resolve(DYN_STATS_STR, in[from::vni::base_stats_ptr]))
        .set(vni::vni_id, in[from::vni::vni_id])
        .set(vni::tnnl_sip, in[from::vni::tnnl_sip]);
    return out[vni::vni_type] <= vni::max_vni_type;
}

bool put_kind(const from& in, xid_result_st& out, handle_resolver resolve) {
    switch (in[from::type]) {
    case HVX_L2_NP_TTF_XID_AC_TYPE: put_port(in, out); return true;
    case HVX_L2_NP_TTF_XID_BUNDLE_TYPE: put_bundle(in, out); return true;
    case HVX_L2_NP_TTF_XID_PW_CW_TYPE: out.set(f::cw, 1); [[fallthrough]];
    case HVX_L2_NP_TTF_XID_PW_NO_CW_TYPE: put_pseudowire(in, out, resolve); return true;
    case HVX_L2_NP_TTF_XID_PWHE_CW_TYPE: out.set(f::cw, 1); [[fallthrough]];
    case HVX_L2_NP_TTF_XID_PWHE_NO_CW_TYPE: put_head_end(in, out); return true;
    case HVX_L2_NP_TTF_XID_EVPN_TYPE: out.set(f::cw, 1); [[fallthrough]];
    case HVX_L2_NP_TTF_XID_EVPN_NO_CW_TYPE: put_evpn(in, out, resolve); return true;
    case HVX_L2_NP_TTF_XID_BVI_TYPE: put_bvi(in, out); return true;
    case HVX_L2_NP_TTF_XID_VNI_TYPE: return put_vni(in, out, resolve);
    case HVX_L2_NP_TTF_XID_PBB_TYPE: return true;
    default: return false;
    }
}

void put_bridge_port(const from& in, xid_result_st& out, handle_resolver resolve) {
    out.copy(in, f::vpls_service, f::msti_enabled, f::bd_id)
        .set(f::learn_limit, in[from::learn_count_limit])
        .set(f::learn_key, in[from::xid_learn_key])
        .set(f::learn_count_ptr, resolve(XID_LEARN_COUNT_STR, in[from::learn_count_ptr]))
        .set(f::shg, in[from::split_horizon_group]);
}

bool needs_extension(const from& in) {
    return in[from::unknown_unicast_flood_block] || in[from::mcast_flood_block] ||
           in[from::bcast_storm_bit] || in[from::mcast_storm_bit] || in[from::unknown_storm_bit] ||
           in[from::mac_secure_enable];
}

trans_layer_rc hvx_xlate_xid_rslt(const from& in, xid_result_st& out, handle_resolver resolve) {
    out.set(f::lb_hash_sel, !in[from::lb_flow_based]);
    if (!put_kind(in, out, resolve)) return Not_OK;
    out.copy(in, f::etree_leaf, f::evpn_flood_block, f::vpws_evpn_mh, f::flow_label_impose,
             f::pw_dhcp_snoop_trusted_bit, f::local_replication, f::learn_enable, f::learn_limit_nolearn,
             f::learn_limit_drop, f::unbound, f::kwd_enabled, f::esi)
        .set(f::coherency, 1)
        .set(f::valid, !in[from::hvx_xid_invalid])
        .set(f::ext_req, needs_extension(in))
        .set(f::control_plane_lrn, in[from::control_plane_learn])
        .set(f::pw_dhcp_snoop_en, in[from::pw_dhcp_snoop_en_bit])
        .set(f::vc_type4, in[from::pw_type_4])
        .set(f::kwd_class_id, in[from::class_id]);
    if (in[from::vpls_service]) put_bridge_port(in, out, resolve);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_xid_2_xid_ext_st_rslt(const from& in, xid_ext_st& out, handle_resolver resolve) {
    using ext = xid_ext_st;
    out.copy(in, ext::mac_secure_actions, ext::mac_secure_enable, ext::bsc_kbps)
        .set(ext::unknown_unicast_fb, in[from::unknown_unicast_flood_block])
        .set(ext::mcast_fb, in[from::mcast_flood_block])
        .set(ext::bcast_storm_en, in[from::bcast_storm_bit])
        .set(ext::mcast_storm_en, in[from::mcast_storm_bit])
        .set(ext::unknown_storm_en, in[from::unknown_storm_bit])
        .set(ext::bs_control_ptr, resolve(DYN_POLICER_STR, in[from::bs_control_ptr]));
    return OK_pushHW;
}

constexpr dispatch_row rows[] = {
    dispatch<xid_tables, XID_STR, hvx_xlate_xid_key, hvx_xlate_xid_rslt>,
    dispatch<xid_tables, XID_EXT_STR, hvx_xlate_xid_key, hvx_xlate_xid_2_xid_ext_st_rslt>,
};

}  // namespace

dispatch_rows xid_rows() { return rows; }

}  // namespace fwd
