// Translates the entries of port mirroring, lawful intercept and video monitoring.
#include "tables/monitor/logical.h"
#include "tables/monitor/physical.h"
#include "tables/monitor/tables.h"
#include "tables/translate/frame.h"

namespace fwd {
namespace {

trans_layer_rc hvx_xlate_span_fwd_key(const hvx_span_fwd_key_st& in, span_fwd_key_st& out) {
    out.copy(in, span_fwd_key_st::src_index, span_fwd_key_st::src_type);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_span_fwd_rslt(const hvx_span_fwd_res_st& in, span_fwd_st& out,
                                       handle_resolver resolve) {
    using from = hvx_span_fwd_res_st;
    using f = span_fwd_st;
    out.copy(in, f::span_dxid, f::span_dst_type)
        .set(f::stats_ptr, resolve(DYN_STATS_STR, in[from::stats_ptr]))
        .set(f::partial_pkt_size, std::min(in[from::partial_pkt_size], f::max_partial_pkt_size));
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_li_ipv4_tcam_rslt(const hvx_acl_ipv4_li_result_log_st& in, acl_li_st& out,
                                           handle_resolver resolve) {
    using from = hvx_acl_ipv4_li_result_log_st;
    using f = acl_li_st;
    out.copy(in, f::is_v6_encap)
        .set(f::flags_valid, in[from::valid])
        .set(f::flags_match, 1)
        .set(f::coherency_always_1, 1)
        .set(f::tb_stats_id, resolve(DYN_STATS_STR, in[from::tb_stats_id]))
        .set(f::li_md_index, resolve(LI_MD_STR, in[from::li_md_index]))
        .set(f::stats_ace_id, resolve(DYN_STATS_STR, in[from::stats_ace_id]));
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_li_md_rslt(const li_md_table_st& in, li_md_st& out, handle_resolver resolve) {
    using from = li_md_table_st;
    using f = li_md_st;
    out.set(f::valid_bit, 1).set(f::match_bit, 1).set(f::coherency_always_1, 1);
    out.copy(in, f::partial_checksum, f::tos, f::session_id_bit, f::ccc_id, f::rad_session_id, f::dest_port)
        .set(f::tap_stats_id, resolve(DYN_STATS_STR, in[from::tap_stats_id]))
        .set(f::sub_if_hdl, in[from::if_hdl]);
    if (in[from::is_v6_encap])
        out.copy(in, f::ipv6_src_addr, f::ipv6_dest_addr);
    else
        out.set(f::src_ip, in[from::ipv4_src_addr]).set(f::dest_ip, in[from::ipv4_dest_addr]);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_qos_format_0_afmon_flow_label_tcam_rslt(const hvx_afmon_tcam_result_log_st& in,
                                                                 vidmon_str& out, handle_resolver resolve) {
    using from = hvx_afmon_tcam_result_log_st;
    using f = vidmon_str;
    out.set(f::valid, 1).set(f::match, 1).set(f::tcam, 1);
    out.copy(in, f::ip_cbr, f::rtp, f::mdi, f::class_id, f::max_flows)
        .set(f::stats_base, resolve(DYN_STATS_STR, in[from::stats_base]));
    if (in[from::rtp])
        out.copy(in, f::max_dropout, f::max_bigjump, f::pt_table);
    else if (in[from::ip_cbr])
        out.set(f::ifg, in[from::inter_packet_gap]);
    return OK_pushHW;
}

constexpr dispatch_row rows[] = {
    dispatch<monitor_tables, SPAN_FWD_STR, hvx_xlate_span_fwd_key, hvx_xlate_span_fwd_rslt>,
    dispatch<monitor_tables, LI_STR, generic_xlate_key, hvx_xlate_li_ipv4_tcam_rslt>,
    dispatch<monitor_tables, LI_MD_STR, hvx_handle_key_xlate, hvx_xlate_li_md_rslt>,
    dispatch<monitor_tables, VIDMON_STR, generic_xlate_key,
             hvx_xlate_qos_format_0_afmon_flow_label_tcam_rslt>,
    dispatch<monitor_tables, EDPL_STR, generic_xlate_key, hvx_zero_xlate<edpl_str>>,
};

}  // namespace

dispatch_rows monitor_rows() { return rows; }

}  // namespace fwd
