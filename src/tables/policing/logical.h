// Policers, WRED and early fast discard as the control plane sends them.
#pragma once

#include "tables/common.h"
#include "tables/policing/physical.h"

namespace fwd {

// Lays out what the control plane sends for traffic conditioning and ties each logical table id to
// its key and result types. A record gives its fields by byte, bit and width, and the translators
// read those fields to fill the physical records. Some results are no record of this file: the
// WRED curve's is a bare u16, and the policer lookup's is a handle that has to be resolved first.
struct log_red_info_entry_type : record<log_red_info_entry_type, 12> {
    // The largest value accepted is 2097151. Two such thresholds add up to 4194302, which still
    // fits the 22 bits that the physical profile gives to each.
    static constexpr u32 threshold_limit = 1 << 21;  // both thresholds lie below it
    FIELD(min_threshold, 0, 0, 32);
    FIELD(first_segment, 4, 0, 16);
    FIELD(wred_index, 6, 0, 8);
    FIELD(segment_size, 7, 0, 8);
    FIELD(max_minus_min_threshold, 8, 0, 32);
};

struct log_wred_offset_entry_st : record<log_wred_offset_entry_st, 72> {
    ARRAY(dscp, 0, 0, 8, 64);
    ARRAY(exp, 64, 0, 8, 8);
};

using hvx_efd_config_log_st = hvx_efd_config_st;
using hvx_qos_ext_res_log_st = log_qos_pol_cfg_params_st;

struct hvx_flow_qos_hash_key_log_st : record<hvx_flow_qos_hash_key_log_st, 23> {
    FIELD(dir, 0, 0, 1);
    FIELD(ip_version, 0, 1, 1);
    FIELD(ip_frag, 0, 2, 1);
    FIELD(uidb_index, 1, 0, 16);
    FIELD(class_id, 3, 0, 16);
    FIELD(np_port, 5, 0, 16);
    BYTES(ipv6_addr, 7, 16);
    // In its place, for IPv4:
    FIELD(srcip, 7, 0, 32);
    // The IPv4 fields end with byte 19, while the IPv6 address runs on to byte 22, so ip_version
    // decides which reading of these bytes holds.
    FIELD(dstip, 11, 0, 32);
    FIELD(sport, 15, 0, 16);
    FIELD(dport, 17, 0, 16);
    FIELD(protocol, 19, 0, 8);
};

struct hvx_flow_qos_hash_result_log_st : record<hvx_flow_qos_hash_result_log_st, 9> {
    FIELD(refresh, 0, 0, 1);
    FIELD(valid, 0, 1, 1);
    FIELD(timestamp, 1, 0, 8);
    FIELD(flow_pol_tb, 2, 0, 24);  // the index in a policer's handle
    FIELD(flow_qos_age_timeout, 6, 0, 8);
};

struct hvx_flow_qos_entry_log_st : record<hvx_flow_qos_entry_log_st, 33> {
    NESTED(hvx_flow_qos_hash_key_log_st, key, 0);
    // The key takes 23 bytes, so byte 23 is a gap and the result begins at 24; 24 + 9 gives the
    // record's 33 bytes.
    NESTED(hvx_flow_qos_hash_result_log_st, res, 24);
};

template <>
struct logical_table<HVY_TID_STATIC_POLICER> {
    using key = u32;
    using result = log_qos_pol_cfg_params_st;
};
template <>
struct logical_table<HVY_TID_DYN_POLICER> {
    using key = hvx_lptr_t;
    using result = log_qos_pol_cfg_params_st;
};
template <>
struct logical_table<HVY_TID_QOS_EXT_STR> {
    using key = u16;
    using result = hvx_qos_ext_res_log_st;
};
// The result names a policer by handle, and the translator resolves it against DYN_POLICER_STR
// before it can be stored.
template <>
struct logical_table<HVY_TID_LUT_POLICER> {
    using key = u32;
    using result = hvx_lptr_t;
};
template <>
struct logical_table<HVY_TID_WRED> {
    using key = u16;
    using result = log_qos_qinfo_st;
};
template <>
struct logical_table<HVY_TID_WRED_PROFILE> {
    using key = hvx_lptr_t;
    using result = log_red_info_entry_type;
};
template <>
struct logical_table<HVY_TID_WRED_OFFSET> {
    using key = hvx_lptr_t;
    using result = log_wred_offset_entry_st;
};
template <>
struct logical_table<HVY_TID_WRED_CURVE> {
    using key = u16;
    using result = u16;
};
template <>
struct logical_table<HVY_TID_EARLY_FAST_DISCARD_CFG> {
    using key = u32;
    using result = hvx_efd_config_log_st;
};
template <>
struct logical_table<HVY_TID_FLOW_QOS> {
    using key = u32;
    using result = hvx_flow_qos_entry_log_st;
};

}  // namespace fwd
