// Translates GRE tunnels and VXLAN segments.
#include "tables/translate/frame.h"
#include "tables/translate/unmapped.h"
#include "tables/tunnel/logical.h"
#include "tables/tunnel/physical.h"
#include "tables/tunnel/tables.h"

namespace fwd {
namespace {

trans_layer_rc hvx_xlate_gre_encap_rslt(const tx_adj_st& in, gre_encap_entry_type& out) {
    out.set(gre_encap_entry_type::ipv6_src_addr, in[tx_adj_st::gre::gre_ipv6_src])
        .set(gre_encap_entry_type::ipv6_dst_addr, in[tx_adj_st::gre::gre_ipv6_dst]);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_gre_qual_key(const gre_qual_table_key_st& in, gre_qual_key_st& out) {
    using from = gre_qual_table_key_st;
    using f = gre_qual_key_st;
    out.copy(in, f::gre_key, f::vrf_id);
    if (in[from::gre_ipv6_transport])
        out.set(f::gre_feature, 1).copy(in, f::ipv6::source_ip, f::ipv6::dest_ip);
    else
        out.set(f::ipv4::source_ip, in[from::source_ipv4]).set(f::ipv4::dest_ip, in[from::dest_ipv4]);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_gre_qual_rslt(const gre_qual_table_st& in, gre_qual_st& out) {
    using f = gre_qual_st;
    out.copy(in, f::proto_state, f::ka_rx_enabled, f::ipinip_adj)
        .set(f::valid_bit, 1)
        .set(f::match_bit, 1)
        .set(f::gre_uidb_index, in[gre_qual_table_st::gre_tcam_key]);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_gre_ifh2index_key(const lisp_instance_hash_key_type& in,
                                           gre_ifh_proto_2_index_key_st& out) {
    using from = lisp_instance_hash_key_type;
    using f = gre_ifh_proto_2_index_key_st;
    out.set(f::pkttype, in[from::gre_proto] == f::pkttype_ipv4 ? f::pkttype_ipv4 : f::pkttype_ipv6)
        .set(f::ifhandle, in[from::gre_ifhandle]);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_gre_ifh2index_rslt(const lisp_instance_hash_table_st& in,
                                            gre_ifh_proto_2_index_table_st& out, handle_resolver resolve) {
    using f = gre_ifh_proto_2_index_table_st;
    out.set(f::valid, 1)
        .set(f::match, 1)
        .set(f::gre_encap_index, resolve(GRE_ENCAP_STR, in[lisp_instance_hash_table_st::gre_encap_index]));
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_vni_info_key(const hvx_vni_info_key_st& in, vni_info_key_st& out) {
    out.copy(in, vni_info_key_st::vni_id);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_vni_info_rslt(const hvx_vni_info_res_st& in, vni_info_results_st& out,
                                       handle_resolver resolve) {
    using from = hvx_vni_info_res_st;
    using f = vni_info_results_st;
    out.copy(in, f::egr_stp_block, f::ing_df_block, f::bd_id, f::evpn_esi, f::tnnl_sip, f::tnnl_ifh,
             f::tnnl_mcast_dip, f::tnnl_vrf)
        .set(f::valid, 1)
        .set(f::egr_df_block, in[from::df_block])
        .set(f::sxid, in[from::xid])
        .set(f::base_stats_ptr, resolve(DYN_STATS_STR, in[from::base_stats_ptr]));
    return OK_pushHW;
}

constexpr dispatch_row rows[] = {
    dispatch<tunnel_tables, GRE_ENCAP_STR, hvx_handle_key_xlate, hvx_xlate_gre_encap_rslt>,
    dispatch<tunnel_tables, GRE_QUAL_STR, hvx_xlate_gre_qual_key, hvx_xlate_gre_qual_rslt>,
    dispatch<tunnel_tables, GRE_IFH2INDEX_STR, hvx_xlate_gre_ifh2index_key, hvx_xlate_gre_ifh2index_rslt>,
    dispatch<tunnel_tables, VNI_INFO_STR, hvx_xlate_vni_info_key, hvx_xlate_vni_info_rslt>,
};

}  // namespace

dispatch_rows tunnel_rows() { return rows; }

trans_layer_rc lisp_instance_to_vrf_xlate_key(const lisp_instance_hash_key_type& in,
                                              gre_ifh_proto_2_index_key_st& out) {
    using lisp = gre_ifh_proto_2_index_key_st::lisp;
    if (in[lisp_instance_hash_key_type::gre_flag]) return hvx_xlate_gre_ifh2index_key(in, out);
    out.copy(in, lisp::valid, lisp::protocol, lisp::instance_id, lisp::uidb_vrf_id);
    return OK_pushHW;
}

trans_layer_rc lisp_instance_to_vrf_xlate_result(const lisp_instance_hash_table_st& in,
                                                 gre_ifh_proto_2_index_table_st& out,
                                                 handle_resolver resolve) {
    using lisp = gre_ifh_proto_2_index_table_st::lisp;
    if (in[lisp_instance_hash_table_st::gre_flag]) return hvx_xlate_gre_ifh2index_rslt(in, out, resolve);
    out.set(lisp::valid, 1).set(lisp::match, 1).copy(in, lisp::vrf_id);
    return OK_pushHW;
}

}  // namespace fwd
