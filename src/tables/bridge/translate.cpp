// Translates bridge domains, each of which fills three tables, and their members.
#include "tables/bridge/logical.h"
#include "tables/bridge/physical.h"
#include "tables/bridge/tables.h"
#include "tables/translate/chain.h"

namespace fwd {
namespace {

using bd_log = hvx_l2_np_ttf_bd_res_st;

// What a bridge domain and its extension both hold.
template <class Entry>
void put_state(const bd_log& in, Entry& out) {
    out.set(Entry::coherency, 1)
        .set(Entry::valid, !in[bd_log::hvx_bd_invalid])
        .set(Entry::full_age, 2 * in[bd_log::half_age])
        .copy(in, Entry::bd_learn_key);
}

void put_vxlan_info(const bd_log& in, bridge_domain_results_st& out, handle_resolver resolve) {
    using f = bridge_domain_results_st;
    out.copy(in, f::bvi_pw_xid, f::vni_ing_replication, f::vni_stitching)
        .set(f::ivxlan, in[bd_log::vni_ivxlan])
        .set(f::vni, in[bd_log::vni_vxlan] || in[bd_log::vni_ivxlan]);
    if (in[bd_log::vni_ing_replication]) {
        if (in[bd_log::num_vni_shg0] || in[bd_log::num_vni_shg1])
            out.set(f::rep_root_vniole, resolve(REPNODE_L2FL_STR, in[bd_log::rep_root_vniole]));
    } else if (out[f::vni]) {
        out.copy(in, f::vxlan_vnni);
    }
}

trans_layer_rc hvx_xlate_bd_rslt(const bd_log& in, bridge_domain_results_st& out, handle_resolver resolve) {
    using f = bridge_domain_results_st;
    put_state(in, out);
    out.copy(in, f::learn_limit_drop, f::learn_limit_nolearn, f::thresh_mac_secure, f::evpn_bd,
             f::evpn_flow_label, f::mmrp_en)
        .copy(in, f::bvi, f::pw_over_bvi, f::bvi_shg, f::bvi_uidb_index, f::bvi_mac_addr)
        .set(f::bvi_pw_optimized, out[f::valid] && in[bd_log::bvi_pw_optimized])
        .set(f::mld_snoop_en, in[bd_log::mld_snoop_enable])
        .set(f::igmp_snoop_en, in[bd_log::igmp_snoop_enable])
        .set(f::learn_en, in[bd_log::learn_enable])
        .set(f::bd_learn_limit, in[bd_log::hdwr_learn_limit]);
    if (in[bd_log::p2mp_enabled])
        out.set(f::vpls_lsm, 1)
            .set(f::lsm_local_label, in[bd_log::p2mp_head_int_label / mpls_label_type::output_label_id]);
    put_vxlan_info(in, out, resolve);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_bd_2_bridge_domain_ext_results_st_rslt(const bd_log& in,
                                                                bridge_domain_ext_results_st& out,
                                                                handle_resolver resolve) {
    using f = bridge_domain_ext_results_st;
    put_state(in, out);
    out.copy(in, f::valid_shg0, f::valid_shg1, f::valid_shg2, f::fgid_shg0, f::fgid_shg1, f::fgid_shg2,
             f::mgid_index, f::core_pw_present, f::single_shg0_np, f::shg2_only, f::no_members_lc);
    if (in[bd_log::single_shg0_np])
        out.copy(in, f::single_shg0_XID);
    else if (in[bd_log::num_members])
        out.set(f::rep_root_shg0, resolve(REPNODE_L2FL_STR, in[bd_log::rep_root_shg0]));
    if (in[bd_log::pw_over_bvi])
        out.set(f::rep_root_pwoirb, resolve(REPNODE_L2FL_STR, in[bd_log::rep_root_pwoirb]));
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_bd_2_learn_count_st_rslt(const bd_log& in, learn_count_st& out) {
    if (!in[bd_log::init_learn_count]) return OK_noHW;
    out.set(learn_count_st::count, in[bd_log::bd_learn_count]);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_l2_brgmem_key(const hvx_l2_np_ttf_bd_mem_key_st& in,
                                       bridge_domain_member_key_st& out) {
    using from = hvx_l2_np_ttf_bd_mem_key_st;
    using f = bridge_domain_member_key_st;
    out.copy(in, f::bd_id).set(f::olist_idx, in[from::copy_num]);
    if (in[from::pw_over_bvi])
        out.set(f::type, BRIDGE_LIST_PW_OVER_BVI);
    else if (in[from::vni_ing_repl])
        out.set(f::type, BRIDGE_LIST_VNI);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_l2_brgmem_rslt(const hvx_l2_np_ttf_bd_mem_res_st& in, bridge_domain_member_st& out,
                                        handle_resolver resolve) {
    using from = hvx_l2_np_ttf_bd_mem_res_st;
    using f = bridge_domain_member_st;
    out.copy(in, f::active_member, f::vni_ole, f::evpn_ole, f::evpn_class_id, f::evpn_kwd_enabled,
             f::evpn_label_hash, f::xid)
        .set(f::evpn_xid_lookup, in[from::evpn_has_xid]);
    if (in[from::evpn_ole]) {
        using evpn = f::olist_evpn;
        out.set(evpn::evpn_label, label_word(in[from::evpn_label]))
            .set(evpn::etree_leaf_label, label_word(in[from::etree_leaf_label]))
            .set(evpn::l2vpn_ldi_ptr, resolve(L2VPN_LDI_STR, in[from::l2vpn_ldi_ptr]))
            .set(evpn::router_id, in[from::evpn_router_id])
            .set(evpn::lag_hash, in[from::lag_evpn_hash])
            .set(evpn::nr_ldi_hash, in[from::nr_ldi_evpn_hash])
            .set(evpn::r_ldi_hash, in[from::r_ldi_evpn_hash])
            .set(evpn::hash_ext, in[from::ext_evpn_hash]);
    } else if (in[from::vni_ole]) {
        out.copy(in, f::olist_vni::vni_dip, f::olist_vni::vni_vrf);
    }
    return OK_pushHW;
}

constexpr dispatch_row rows[] = {
    dispatch<bridge_tables, BD_STR, hvx_int_key_xlate, hvx_xlate_bd_rslt>,
    dispatch<bridge_tables, BD_EXT_STR, hvx_int_key_xlate, hvx_xlate_bd_2_bridge_domain_ext_results_st_rslt>,
    dispatch<bridge_tables, BD_LEARN_COUNT_STR, hvx_int_key_xlate, hvx_xlate_bd_2_learn_count_st_rslt>,
    dispatch<bridge_tables, XID_LEARN_COUNT_STR, hvx_handle_key_xlate, hvx_copy_xlate<learn_count_st>>,
    dispatch<bridge_tables, L2_BRGMEM_STR, hvx_xlate_l2_brgmem_key, hvx_xlate_l2_brgmem_rslt>,
};

}  // namespace

dispatch_rows bridge_rows() { return rows; }

}  // namespace fwd
