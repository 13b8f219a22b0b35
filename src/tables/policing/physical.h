// The tables of traffic conditioning: policers, WRED, early fast discard and per-flow policers.
#pragma once

#include "tables/policer/records.h"
#include "tables/table.h"

namespace fwd {

// Defines the entries as they are stored in the physical tables of traffic conditioning and binds
// each table id to its entry type. Fields are packed more tightly than in the logical records and
// often sit elsewhere, so the translators move them one by one. The three policer tables share one
// entry type, which lets them share conversion and printing.
struct lut_policer_st : record<lut_policer_st, 4> {
    FIELD(physical_ptr, 0, 0, 32);
};

// A WRED profile: where the curve lies over the queue's length, and which curve it is.
struct red_info_entry_type : record<red_info_entry_type, 8> {
    FIELD(min_threshold, 0, 0, 22);
    // Twelve bits in two pieces: ten at the start of byte 4, below max_minus_min_threshold, and
    // two at the top of byte 2, above min_threshold.
    SPLIT(first_segment, (4, 0, 10), (2, 6, 2));
    FIELD(wred_index, 3, 0, 3);
    FIELD(segment_size, 3, 3, 5);
    // Bits 10 to 31 of the word at byte 4; the ten bits below them belong to first_segment.
    FIELD(max_minus_min_threshold, 4, 10, 22);
};

// Which profile of a class a packet takes.
struct wred_offset_entry_st : record<wred_offset_entry_st, 128> {
    ARRAY(dscp, 0, 0, 8, 64);
    ARRAY(exp, 64, 0, 8, 8);
};

// Seven whole words, also used unchanged as the logical record, so the entry is copied without a
// translation of its own.
struct hvx_efd_config_st : record<hvx_efd_config_st, 28> {
    FIELD(enabled, 0, 0, 32);
    FIELD(ip_prec, 4, 0, 32);
    FIELD(ip_op, 8, 0, 32);
    FIELD(mpls_exp, 12, 0, 32);
    FIELD(mpls_op, 16, 0, 32);
    FIELD(vlan_cos, 20, 0, 32);
    FIELD(vlan_op, 24, 0, 32);
};

struct qos_ext_key_st : record<qos_ext_key_st, 2> {
    FIELD(qos_index, 0, 0, 16);
};

struct flow_qos_hash_key_st : record<flow_qos_hash_key_st, 24> {
    FIELD(class_id, 0, 0, 16);
    FIELD(uidb_index, 2, 0, 16);
    FIELD(np_port, 4, 0, 16);
    BYTES(ipv6_addr, 6, 16);
    // In its place, for IPv4:
    FIELD(protocol, 7, 0, 8);
    FIELD(dport, 8, 0, 16);
    FIELD(sport, 10, 0, 16);
    FIELD(dstip, 12, 0, 32);
    FIELD(srcip, 16, 0, 32);

    // The flags lie behind the 16 address bytes, which end at byte 21, so they can be read before
    // it is known whether the key is IPv4 or IPv6.
    FIELD(ip_frag, 22, 5, 1);
    FIELD(ip_version, 22, 6, 1);  // 1 for IPv6
    FIELD(dir, 22, 7, 1);
};

struct flow_qos_hash_str : record<flow_qos_hash_str, 8> {
    FIELD(flow_pol_tb, 0, 0, 24);
    FIELD(valid, 3, 0, 1);
    FIELD(refresh, 3, 1, 1);
    FIELD(flow_qos_age_timeout, 6, 0, 8);
    FIELD(timestamp, 7, 0, 8);
};

template <>
struct table<STATIC_POLICER_STR> {
    using entry = policer_read_response_type_st;
};
template <>
struct table<DYN_POLICER_STR> : table<STATIC_POLICER_STR> {};
template <>
struct table<QOS_EXT_STR> : table<STATIC_POLICER_STR> {};
template <>
struct table<LUT_POLICER_STR> {
    using entry = lut_policer_st;
};
template <>
struct table<WRED_STR> {
    using entry = wred_q_tbl_result_st;
};
template <>
struct table<WRED_PROFILE_STR> {
    using entry = red_info_entry_type;
};
template <>
struct table<WRED_OFFSET_STR> {
    using entry = wred_offset_entry_st;
};
// One entry is one segment of a curve. In the layout of x86_qos_redc curve 0 takes entries 0 to
// 31, curve 1 the 33 from 32, and curve 2 begins at 65.
template <>
struct table<WRED_CURVE_STR> {
    using entry = red_curve_resp_type;
};
template <>
struct table<EFD_CONFIG_STR> {
    using entry = hvx_efd_config_st;
};
template <>
struct table<FLOW_QOS_HASH_STR> {
    using key = flow_qos_hash_key_st;
    using entry = flow_qos_hash_str;
};

}  // namespace fwd
