// Watching traffic: port mirroring, lawful intercept, video monitoring and the data-plane loopback.
#pragma once

#include "tables/table.h"

namespace fwd {

struct span_fwd_key_st : record<span_fwd_key_st, 4> {
    FIELD(src_index, 0, 0, 16);
    FIELD(src_type, 2, 0, 8);
};

struct span_fwd_st : record<span_fwd_st, 16> {
    static constexpr u16 max_partial_pkt_size = 128;
    FIELD(span_dxid, 0, 0, 32);
    FIELD(span_dst_type, 4, 0, 8);
    FIELD(stats_ptr, 5, 0, 24);
    FIELD(partial_pkt_size, 10, 0, 16);
};

struct acl_li_st : record<acl_li_st, 16> {
    FIELD(tb_stats_id, 0, 0, 24);
    FIELD(flags_valid, 3, 0, 1);
    FIELD(flags_match, 3, 4, 1);
    FIELD(is_v6_encap, 3, 5, 1);
    FIELD(coherency_always_1, 3, 7, 1);
    FIELD(li_md_index, 4, 0, 32);
    FIELD(stats_ace_id, 8, 0, 32);
};

// The envelope in which intercepted packets travel to a mediation device.
struct li_md_st : record<li_md_st, 64> {
    FIELD(partial_checksum, 0, 0, 16);
    FIELD(tos, 2, 0, 8);
    FIELD(valid_bit, 3, 0, 1);
    FIELD(session_id_bit, 3, 3, 1);
    FIELD(match_bit, 3, 4, 1);
    FIELD(coherency_always_1, 3, 7, 1);
    FIELD_BE(src_ip, 4, 0, 32);
    FIELD_BE(dest_ip, 8, 0, 32);
    FIELD(ccc_id, 12, 0, 32);
    FIELD(rad_session_id, 16, 0, 32);
    FIELD(dest_port, 22, 0, 16);
    FIELD(tap_stats_id, 25, 0, 24);
    FIELD(sub_if_hdl, 28, 0, 32);
    BYTES(ipv6_src_addr, 32, 16);
    BYTES(ipv6_dest_addr, 48, 16);
};

struct vidmon_str : record<vidmon_str, 32> {
    FIELD(valid, 0, 0, 1);
    FIELD(match, 0, 4, 1);
    FIELD(ip_cbr, 0, 5, 1);
    FIELD(rtp, 0, 6, 1);
    FIELD(tcam, 0, 7, 1);
    FIELD(mdi, 1, 5, 1);
    FIELD(class_id, 4, 0, 16);
    FIELD(max_flows, 6, 0, 16);
    FIELD(stats_base, 8, 0, 24);
    FIELD(ifg, 11, 0, 32);  // with `ip_cbr`, unless the RTP fields take its place
    FIELD(max_dropout, 11, 0, 16);
    FIELD(max_bigjump, 13, 0, 16);
    FIELD(pt_table, 15, 0, 8);
};

// That a loopback rule matched is all it has to say.
struct edpl_str : record<edpl_str, 32> {};

template <>
struct table<SPAN_FWD_STR> {
    using key = span_fwd_key_st;
    using entry = span_fwd_st;
};
template <>
struct table<LI_STR> {
    using entry = acl_li_st;
};
template <>
struct table<LI_MD_STR> {
    using entry = li_md_st;
};
template <>
struct table<VIDMON_STR> {
    using entry = vidmon_str;
};
template <>
struct table<EDPL_STR> {
    using entry = edpl_str;
};

}  // namespace fwd
