// Hardware BFD sessions and their packets as the control plane sends them.
#pragma once

#include "tables/common.h"

namespace fwd {

// Lays out BFD sessions as a chain of tables. The echo flag and discriminator lead to a session
// context, and the context holds a handle to the packet entry. An echo context also holds a handle
// named for an async context. Both kinds share the host state and the packet parts, but at
// different offsets, so code has to reach these through `host_ctx` and `parts`.
enum bfd_pd_rxtx_info_t : u32 {
    BFD_PD_MPLSTP_PRE = 1,
    BFD_PD_SH_IPV4 = 32,
    // Counts on from 32, so this is 33 and the echo types are 34 and 35. Inserting a name would
    // shift those after it.
    BFD_PD_SH_IPV6,
    BFD_PD_SH_IPV4_ECHO,
    BFD_PD_SH_IPV6_ECHO,
    BFD_PD_IETFBOB_IPV4 = 60,
    BFD_PD_IETFBOB_IPV6,
};

struct hvx_hwbfd_session_key_st : record<hvx_hwbfd_session_key_st, 8> {
    FIELD(is_echo, 0, 0, 8);
    FIELD(discriminator, 4, 0, 32);
};

struct hvx_hwbfd_session_result_st : record<hvx_hwbfd_session_result_st, 16> {
    NESTED(hvx_lptr_t, session_ctx_hndl, 0);
};

struct hvx_hwbfd_host_ctx_st : record<hvx_hwbfd_host_ctx_st, 56> {
    FIELD(local_discr, 0, 0, 32);
    FIELD(disable, 4, 0, 8);
    FIELD(start_detection, 5, 0, 8);
    FIELD(rx_next_punt, 6, 0, 8);
    FIELD(ipv6_udp_checksum, 7, 0, 8);
    FIELD_AS(bfd_pd_rxtx_info_t, pd_info_type, 12, 0, 32);
    // These are only read back.
    FIELD(rx_stats, 48, 0, 32);
    FIELD(tx_stats, 52, 0, 32);
};

// The 56 bytes of `host_ctx` end at byte 60, where the handle starts.
struct hvx_hwbfd_async_session_ctx_result_st : record<hvx_hwbfd_async_session_ctx_result_st, 76> {
    NESTED(hvx_hwbfd_host_ctx_st, host_ctx, 4);
    NESTED(hvx_lptr_t, hwbfd_async_pkt_hndl, 60);
};

struct hvx_hwbfd_echo_session_ctx_result_st : record<hvx_hwbfd_echo_session_ctx_result_st, 116> {
    NESTED(hvx_hwbfd_host_ctx_st, host_ctx, 20);
    NESTED(hvx_lptr_t, async_hwbfd_ctx, 76);
    FIELD(latency_threshold, 92, 0, 32);
    FIELD(latency_pkt_cnt, 96, 0, 32);
    NESTED(hvx_lptr_t, hwbfd_echo_pkt_hndl, 100);
};

// Where a packet goes, and its headers one by one.
struct hvx_hwbfd_packet_parts_st : record<hvx_hwbfd_packet_parts_st, 144> {
    FIELD(output_ifh, 4, 0, 32);
    FIELD(mac_len, 8, 0, 32);
    // Room for 60 bytes, which bounds any length given in `mac_len`.
    BYTES(mac_string, 12, 60);
    BYTES(ipv4_header, 72, 20);
    // Shares its start with the IPv4 header. The UDP header stays at byte 112 for both, so with
    // IPv4 bytes 92 to 111 lie unused.
    BYTES(ipv6_header, 72, 40);
    BYTES(udp_header, 112, 8);
    // MPLS-TP, in place of the IP and UDP headers:
    FIELD(encap_bytes, 72, 0, 8);
    BYTES(mpls_tp_encap, 73, 16);
    // Has the same place for IP and MPLS-TP, right behind the UDP header, and ends the record at
    // byte 144.
    BYTES(bfd_pak, 120, 24);
};

struct hvx_hwbfd_async_session_pkt_result_st : record<hvx_hwbfd_async_session_pkt_result_st, 152> {
    FIELD_AS(bfd_pd_rxtx_info_t, pd_info_type, 0, 0, 32);
    FIELD(tx_p_flag, 4, 0, 8);
    FIELD(tx_f_clear_counter, 5, 0, 8);
    NESTED(hvx_hwbfd_packet_parts_st, parts, 8);
};

struct hvx_hwbfd_echo_session_pkt_result_st : record<hvx_hwbfd_echo_session_pkt_result_st, 148> {
    FIELD_AS(bfd_pd_rxtx_info_t, pd_info_type, 0, 0, 32);
    NESTED(hvx_hwbfd_packet_parts_st, parts, 4);
};

template <>
struct logical_table<HVY_TID_HWBFD_SESSION> {
    using key = hvx_hwbfd_session_key_st;
    using result = hvx_hwbfd_session_result_st;
};
template <>
struct logical_table<HVY_TID_HWBFD_ASYNC_SESSION_CTX> {
    using key = hvx_lptr_t;
    using result = hvx_hwbfd_async_session_ctx_result_st;
};
template <>
struct logical_table<HVY_TID_HWBFD_ECHO_SESSION_CTX> {
    using key = hvx_lptr_t;
    using result = hvx_hwbfd_echo_session_ctx_result_st;
};
template <>
struct logical_table<HVY_TID_HWBFD_ASYNC_SESSION_PKT> {
    using key = hvx_lptr_t;
    using result = hvx_hwbfd_async_session_pkt_result_st;
};
template <>
struct logical_table<HVY_TID_HWBFD_ECHO_SESSION_PKT> {
    using key = hvx_lptr_t;
    using result = hvx_hwbfd_echo_session_pkt_result_st;
};

}  // namespace fwd
