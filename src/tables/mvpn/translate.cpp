// Translates multicast VPN.
#include "tables/mvpn/logical.h"
#include "tables/mvpn/physical.h"
#include "tables/mvpn/tables.h"
#include "tables/translate/chain.h"

namespace fwd {
namespace {

using from = ipmc_mofrr_mvpn_res_t;

trans_layer_rc hvx_xlate_mvpn_encap_key(const ipmc_mofrr_mvpn_key_t& in, mvpn_encap_key_st& out) {
    out.copy(in, mvpn_encap_key_st::encap_id);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_mvpn_mlc_v4_key(const ipmc_mofrr_mvpn_key_t& in, mvpn_mlc_key_st& out) {
    out.copy(in, mvpn_mlc_key_st::vrf_id);
    return OK_pushHW;
}

template <class View>
void put_tree(const from& in, mvpn_encap_res_st& out, handle_resolver resolve) {
    using f = mvpn_encap_res_st;
    out.set(f::local_decap, in[View::local_decap])
        .set(f::encap_fgid, in[View::encap_fgid])
        .set(f::encap_mgid, in[View::encap_mgid])
        .set(f::backup_fgid, in[View::backup_fgid])
        .set(f::backup_mgid, in[View::backup_mgid])
        .set(f::encap_stat_ptr_v4, resolve(DYN_STATS_STR, in[View::encap_stat_ptr_v4]))
        .set(f::encap_stat_ptr_v6, resolve(DYN_STATS_STR, in[View::encap_stat_ptr_v6]))
        .set(f::encap_ole_cnt, in[View::encap_ole_cnt])
        .set(f::encap_ole_base, resolve(MVPN_ENCAP_OLE_STR, in[View::encap_ole_base]));
}

trans_layer_rc hvx_xlate_mvpn_encap_rslt(const from& in, mvpn_encap_res_st& out, handle_resolver resolve) {
    using f = mvpn_encap_res_st;
    if (in[from::struct_type] == HVX_MOFRR_MVPN_TBL_P2MP) {
        put_tree<from::p2mp>(in, out, resolve);
        out.set(f::p2mp, 1)
            .set(f::p2mp_v4_exp_null, in[from::p2mp::p2mp_v4_exp_null])
            .set(f::local_label, label_word(in[from::p2mp::igp_local_label]));
    } else {
        put_tree<from::encap>(in, out, resolve);
    }
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_mvpn_encap_ole_rslt(const encap_ole_res_t& in, mvpn_encap_ole_st& out) {
    using f = mvpn_encap_ole_st;
    switch (in[encap_ole_res_t::encap_leaf_type]) {
    case LEAF_TYPE_GRE: out.set(f::mvpn, 1).copy(in, f::ip_sa, f::ip_da, f::checksum); break;
    case LEAF_TYPE_MLDP:
        out.set(f::mldp, 1).set(f::local_label, label_word(in[encap_ole_res_t::local_label]));
        break;
    default: return Not_OK;
    }
    out.copy(in, f::mldp_v4_exp_null, f::v4_mdt_mtu, f::v6_mdt_mtu);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_mvpn_decap_rslt(const from& in, mvpn_decap_res_st& out, handle_resolver resolve) {
    using f = mvpn_decap_res_st;
    out.set(f::tunnel_stat_ptr, resolve(DYN_STATS_STR, in[from::decap::tunnel_stat_ptr]))
        .set(f::v4_vrf_tbl_id, in[from::decap::v4_vrf_tbl_id])
        .set(f::v6_vrf_tbl_id, in[from::decap::v6_vrf_tbl_id])
        .set(f::tunnel_ifh, in[from::decap::tunnel_ifh])
        .set(f::tunnel_uidb, in[from::decap::tunnel_uidb])
        .set(f::rpf_id, in[from::decap::rpf_id]);
    return OK_pushHW;
}

constexpr dispatch_row rows[] = {
    dispatch<mvpn_tables, MVPN_ENCAP_STR, hvx_xlate_mvpn_encap_key, hvx_xlate_mvpn_encap_rslt>,
    dispatch<mvpn_tables, MVPN_ENCAP_OLE_STR, hvx_handle_key_xlate, hvx_xlate_mvpn_encap_ole_rslt>,
    dispatch<mvpn_tables, MVPN_DECAP_STR, hvx_handle_key_xlate, hvx_xlate_mvpn_decap_rslt>,
    dispatch<mvpn_tables, MVPN_MLC_V4_STR, hvx_xlate_mvpn_mlc_v4_key, hvx_zero_xlate<mvpn_mlc_st>>,
    dispatch<mvpn_tables, MVPN_MLC_V6_STR, hvx_xlate_mvpn_mlc_v4_key, hvx_zero_xlate<mvpn_mlc_st>>,
};

}  // namespace

dispatch_rows mvpn_rows() { return rows; }

}  // namespace fwd
