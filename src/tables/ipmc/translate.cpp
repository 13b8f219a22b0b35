// Translates IP multicast: its routes, their outgoing entries, and the accept sets of bidirectional routes.
#include "tables/rpf/translate.h"

#include "tables/ipmc/logical.h"
#include "tables/ipmc/physical.h"
#include "tables/ipmc/tables.h"
#include "tables/translate/chain.h"

namespace fwd {
namespace {

template <class In, class Key>
trans_layer_rc hvx_xlate_ipmc_sg_key(const In& in, Key& out) {
    out.copy(in, Key::S, Key::G, Key::vrf_id);
    return OK_pushHW;
}
constexpr auto hvx_xlate_ipm4_sg_key = hvx_xlate_ipmc_sg_key<ipv4mc_leaf_key_t, ipm4_sg_key_t>;
constexpr auto hvx_xlate_ipm6_sg_key = hvx_xlate_ipmc_sg_key<ipv6mc_leaf_key_t, ipm6_sg_key_t>;

template <str_numbers_en Routes>
trans_layer_rc hvx_xlate_ipmc_sg_rslt(const ipmc_leaf_res_t& in, ipmc_leaf_st& out, handle_resolver resolve) {
    out.set(ipmc_leaf_st::node_addr, resolve(Routes, in[ipmc_leaf_res_t::route_ptr]));
    return OK_pushHW;
}

template <str_numbers_en Repnodes>
trans_layer_rc hvx_xlate_ipmc_route_rslt(const ipmc_node_res_t& in, ipmc_route_st& out,
                                         handle_resolver resolve) {
    using from = ipmc_node_res_t;
    using f = ipmc_route_st;
    out.copy(in, f::mofrr_en, f::bacl_check, f::drop_flag, f::punt, f::cond_decap, f::turnaround, f::rpf_sig,
             f::for_us, f::punt_if_fwd, f::rpf_id, f::fgid, f::mgid, f::mli)
        .set(f::coherency_always_1, 1)
        .set(f::dc_en, in[from::dc_check])
        .set(f::local_receivers, !in[from::no_local_rcv])
        .set(f::per_lc_receivers, in[from::per_lc_rcv])
        .set(f::base_stats_ptr, resolve(DYN_STATS_STR, in[from::base_stats_ptr]))
        .set(f::rep_node_ndx, resolve(Repnodes, in[from::rep_node_ptr]));
    if (in[from::use_accept_bitmap]) out.set(f::accept_check, 1).copy(in, f::parent_mli);

    out.set(f::mvpn_decap, in[from::decap])
        .set(f::mvpn_encap, in[from::encap])
        .set(f::mvpn_tunnel, in[from::tunnel]);
    if (in[from::encap])
        out.copy(in, f::encap_id);
    else if (in[from::tunnel])
        out.set(f::decap_ptr, resolve(MVPN_DECAP_STR, in[from::decap_ptr]));
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_ipm4_ole_key(const ipmc_ole_key_t& in, ipmc_ol_entry_key_st& out) {
    out.copy(in, ipmc_ol_entry_key_st::mli, ipmc_ol_entry_key_st::olist_idx);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_ipm4_ole_rslt(const ipmc_ole_res_t& in, ipmc_ol_entry_st& out,
                                       handle_resolver resolve) {
    using from = ipmc_ole_res_t;
    using f = ipmc_ol_entry_st;
    using l3 = f::olist_type::l3;
    using gre = f::olist_type::gre;
    using pwhe = f::olist_type::pwhe;
    out.copy(in, f::vrf_id, f::pwhe_cw, f::pwhe_vc11, f::raw_hash, l3::uidb_index)
        .set(f::coherency_always_1, 1)
        .set(f::ic_punt, in[from::ic_bit])
        .set(f::bacl_check, in[from::bacl_bit])
        .set(f::base_stats_ptr, resolve(DYN_STATS_STR, in[from::base_stats_ptr]));
    switch (in[from::ole_type]) {
    case OLE_TYPE_GRE: out.set(f::gre, 1).copy(in, gre::output_ifh, gre::pak_type); break;
    case OLE_TYPE_PWHE:
        out.set(f::pwhe, 1)
            .copy(in, pwhe::uidb_index)
            .set(pwhe::qos_egr_port_id, in[from::pwhe_qos_egr_port_id])
            .set(pwhe::vc_hash, in[from::pwhe_vc_hash])
            .set(pwhe::vc_label, label_word(in[from::pwhe_vc_label]))
            .set(pwhe::internal_label, label_word(in[from::pwhe_internal_label]));
        break;
    default: out.set(f::bvi, in[from::ole_type] == OLE_TYPE_BVI).set(l3::bvi_bd_id, in[from::bvi_bdid]);
    }
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_mofrr_wd_cntr_key(const ipmc_mofrr_wdcnt_key_t& in, ipmc_mofrr_wdcnt_key_st& out,
                                           handle_resolver resolve) {
    const auto counter = hvx_lptr_t::of(in[ipmc_mofrr_wdcnt_key_t::wd_cnt_key]);
    out.set(ipmc_mofrr_wdcnt_key_st::wd_cnt_key, resolve(DYN_STATS_STR, counter));
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_mofrr_wd_cntr_rslt(const ipmc_mofrr_wdcnt_res_t& in, ipmc_mofrr_wdcnt_res_st& out) {
    using f = ipmc_mofrr_wdcnt_res_st;
    out.set(f::srch_default_action, 1)
        .set(f::valid, 1)
        .set(f::match, 1)
        .copy(in, f::loss_mon, f::activity_mon);
    if (in[ipmc_mofrr_wdcnt_res_t::v4_rte]) {
        const ipv4mc_leaf_key_t route = in[ipmc_mofrr_wdcnt_res_t::rte_key];
        out.copy(route, f::vrf_id)
            .set(f::source_ip, route[ipv4mc_leaf_key_t::S])
            .set(f::destination_ip, route[ipv4mc_leaf_key_t::G]);
    }
    return OK_pushHW;
}

constexpr dispatch_row rows[] = {
    dispatch<ipmc_tables, IPM4_SG_STR, hvx_xlate_ipm4_sg_key, hvx_xlate_ipmc_sg_rslt<IPM4_NODE_STR>>,
    dispatch<ipmc_tables, IPM6_SG_STR, hvx_xlate_ipm6_sg_key, hvx_xlate_ipmc_sg_rslt<IPM6_NODE_STR>>,
    dispatch<ipmc_tables, IPM4_NODE_STR, hvx_handle_key_xlate, hvx_xlate_ipmc_route_rslt<REPNODE_IPM4_STR>>,
    dispatch<ipmc_tables, IPM6_NODE_STR, hvx_handle_key_xlate, hvx_xlate_ipmc_route_rslt<REPNODE_IPM6_STR>>,
    dispatch<ipmc_tables, IPM4_OLE_STR, hvx_xlate_ipm4_ole_key, hvx_xlate_ipm4_ole_rslt>,
    dispatch<ipmc_tables, IPM6_OLE_STR, hvx_xlate_ipm4_ole_key, hvx_xlate_ipm4_ole_rslt>,
    dispatch<ipmc_tables, MOFRR_WD_STR, hvx_xlate_mofrr_wd_cntr_key, hvx_xlate_mofrr_wd_cntr_rslt>,
    dispatch<ipmc_tables, IPM4_BIDIR_STR, hvx_xlate_ipm4_nrpf_key, hvx_copy_xlate<ipmc_nrpf_res_st>>,
    dispatch<ipmc_tables, IPM6_BIDIR_STR, hvx_xlate_ipm4_nrpf_key, hvx_copy_xlate<ipmc_nrpf_res_st>>,
};

}  // namespace

dispatch_rows ipmc_rows() { return rows; }

}  // namespace fwd
