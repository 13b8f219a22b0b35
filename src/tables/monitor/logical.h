// Port mirroring, lawful intercept, video monitoring and the loopback as the control plane sends them.
#pragma once

#include "tables/common.h"
#include "tables/tcam/logical.h"

namespace fwd {

struct hvx_span_fwd_key_st : record<hvx_span_fwd_key_st, 4> {
    FIELD(src_type, 0, 0, 8);
    FIELD(src_index, 2, 0, 16);
};

struct hvx_span_fwd_res_st : record<hvx_span_fwd_res_st, 40> {
    FIELD(span_dxid, 0, 0, 32);
    FIELD(partial_pkt_size, 18, 0, 16);
    FIELD(span_dst_type, 20, 0, 8);
    NESTED(hvx_lptr_t, stats_ptr, 21);
};

struct hvx_acl_ipv4_li_result_log_st : record<hvx_acl_ipv4_li_result_log_st, 49> {
    FIELD(valid, 0, 0, 1);
    FIELD(is_v6_encap, 0, 1, 1);
    NESTED(hvx_lptr_t, tb_stats_id, 1);
    NESTED(hvx_lptr_t, li_md_index, 17);
    NESTED(hvx_lptr_t, stats_ace_id, 33);
};

struct li_md_table_st : record<li_md_table_st, 91> {
    FIELD(partial_checksum, 0, 0, 16);
    FIELD(tos, 2, 0, 8);
    FIELD(session_id_bit, 3, 0, 1);
    FIELD(is_v6_encap, 4, 0, 1);
    FIELD_BE(ipv4_src_addr, 5, 0, 32);
    FIELD_BE(ipv4_dest_addr, 9, 0, 32);
    FIELD(ccc_id, 13, 0, 32);
    FIELD(rad_session_id, 17, 0, 32);
    FIELD(dest_port, 21, 0, 16);
    NESTED(hvx_lptr_t, tap_stats_id, 23);
    FIELD(if_hdl, 39, 0, 32);
    BYTES(ipv6_src_addr, 43, 16);
    BYTES(ipv6_dest_addr, 59, 16);
};

struct hvx_afmon_tcam_result_log_st : record<hvx_afmon_tcam_result_log_st, 41> {
    FIELD(ip_cbr, 0, 0, 1);
    FIELD(rtp, 0, 1, 1);
    FIELD(mdi, 0, 2, 1);
    FIELD(class_id, 1, 0, 16);
    FIELD(max_flows, 3, 0, 16);
    NESTED(hvx_lptr_t, stats_base, 5);
    FIELD(inter_packet_gap, 21, 0, 32);
    FIELD(max_dropout, 25, 0, 16);
    FIELD(max_bigjump, 27, 0, 16);
    FIELD(pt_table, 29, 0, 8);
};

struct hvx_edpl_tcam_result_log_st : record<hvx_edpl_tcam_result_log_st, 32> {};

template <>
struct logical_table<HVY_TID_SPAN_FWD> {
    using key = hvx_span_fwd_key_st;
    using result = hvx_span_fwd_res_st;
};
template <>
struct logical_table<HVY_TID_LI_IPV4_TCAM> {
    using key = superkey_t;
    using result = hvx_acl_ipv4_li_result_log_st;
};
template <>
struct logical_table<HVY_TID_LI_IPV6_TCAM> : logical_table<HVY_TID_LI_IPV4_TCAM> {};
template <>
struct logical_table<HVY_TID_LI_MD> {
    using key = hvx_lptr_t;
    using result = li_md_table_st;
};
template <>
struct logical_table<HVY_TID_QOS_FORMAT_0_AFMON_FLOW_LABEL_TCAM> {
    using key = superkey_t;
    using result = hvx_afmon_tcam_result_log_st;
};
template <>
struct logical_table<HVY_TID_EDPL_TCAM> {
    using key = superkey_t;
    using result = hvx_edpl_tcam_result_log_st;
};

}  // namespace fwd
