// Translates subscriber sessions.
#include "tables/subscriber/logical.h"
#include "tables/subscriber/physical.h"
#include "tables/subscriber/tables.h"
#include "tables/translate/frame.h"

namespace fwd {
namespace {

trans_layer_rc hvx_xlate_ppoe_key(const pppoe_sid_leaf_key_st& in, pppoe_sid_phy_leaf_key_type& out) {
    out.copy(in, pppoe_sid_phy_leaf_key_type::parent_uidb_index, pppoe_sid_phy_leaf_key_type::pppoe_sid);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_ppoe_rslt(const pppoe_sid_leaf_st& in, pppoe_sid_phy_leaf_type& out) {
    out.copy(in, pppoe_sid_phy_leaf_type::sub_uidb);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_ipoe_key(const ipoe_sub_leaf_key_st& in, ipoe_sub_phy_leaf_key_type& out) {
    using f = ipoe_sub_phy_leaf_key_type;
    out.set(f::parent_uidb, in[ipoe_sub_leaf_key_st::parent_uidb_index])
        .copy(in, f::ovlan, f::ivlan, f::smac);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_ipoe_rslt(const ipoe_sub_leaf_st& in, ipoe_sub_phy_leaf_type& out) {
    out.set(ipoe_sub_phy_leaf_type::uidb_index, in[ipoe_sub_leaf_st::sub_uidb]);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_l2tp_key(const l2tp_sid_xid_leaf_key_st& in, l2tp_sid_leaf_key_type& out) {
    out.set(l2tp_sid_leaf_key_type::l2tp_sid_tid, in[l2tp_sid_xid_leaf_key_st::l2tp_sid]);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_l2tp_rslt(const l2tp_sid_leaf_st& in, l2tp_sid_leaf_type& out,
                                   handle_resolver resolve) {
    using f = l2tp_sid_leaf_type;
    out.copy(in, f::link_bundle, f::sfp, f::output_uidb, f::lag_raw_hash, f::rx_lag_hash_en, f::remote_rack)
        .copy(in, f::ttl, f::tos, f::set_tos, f::reflect_tos, f::set_df, f::reflect_df, f::ip_checksum)
        .copy(in, f::lac_ip, f::lns_ip, f::table_id, f::src_port, f::lns_session_id, f::lns_tunnel_id)
        .set(f::valid, 1)
        .set(f::match, 1)
        .set(f::stats_ptr, resolve(DYN_STATS_STR, in[l2tp_sid_leaf_st::stats_ptr]));
    return OK_pushHW;
}

constexpr dispatch_row rows[] = {
    dispatch<subscriber_tables, PPPOE_STR, hvx_xlate_ppoe_key, hvx_xlate_ppoe_rslt>,
    dispatch<subscriber_tables, IPOE_STR, hvx_xlate_ipoe_key, hvx_xlate_ipoe_rslt>,
    dispatch<subscriber_tables, L2TP_STR, hvx_xlate_l2tp_key, hvx_xlate_l2tp_rslt>,
};

}  // namespace

dispatch_rows subscriber_rows() { return rows; }

}  // namespace fwd
