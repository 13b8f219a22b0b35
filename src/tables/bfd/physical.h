// Hardware BFD: the session hash, the sessions and their transmit templates. The control plane writes the
// first 32 bytes of a session; the rest is the data plane's, and starts from zero at every write.
#pragma once

#include "tables/table.h"

namespace fwd {

struct hwbfd_session_key_st : record<hwbfd_session_key_st, 8> {
    FIELD(is_echo, 0, 0, 1);
    FIELD(discriminator, 4, 0, 32);
};

struct hwbfd_hash_result_st : record<hwbfd_hash_result_st, 4> {
    FIELD(session_pointer, 0, 0, 32);
};

enum hwbfd_session_type_e : u8 {
    HWBFD_SESSION_NONE,
    HWBFD_SESSION_IPV4,
    HWBFD_SESSION_IPV6,
    HWBFD_SESSION_MPLS_TP
};

struct hwbfd_host_st : record<hwbfd_host_st, 32> {
    FIELD(discriminator, 0, 0, 32);
    FIELD(rx_stats_base, 4, 0, 32);
    FIELD(tx_stats_base, 8, 0, 32);
    FIELD(tbpg_index, 14, 0, 16);
    FIELD(enable, 16, 0, 1);
    FIELD(exceed_limit, 16, 1, 7);
    FIELD(latency_threshold, 17, 0, 16);
    FIELD_AS(hwbfd_session_type_e, session_type, 19, 0, 7);
    FIELD(path_type, 19, 7, 1);
    FIELD(tx_template_ptr, 20, 0, 32);
    FIELD(async_session_ptr, 24, 0, 32);
    FIELD(ipv6_udp_checksum, 31, 5, 1);
    FIELD(rx_next_punt, 31, 6, 1);
    FIELD(start_detection, 31, 7, 1);
};

// A history is 32 samples of two bits, the newest lowest, stored with its high word first.
struct hwbfd_ucode_tx_st : record<hwbfd_ucode_tx_st, 32> {
    FIELD(seq_num, 0, 0, 24);  // echo
    FIELD(f_count, 2, 0, 8);   // asynchronous
    FIELD(sent_cnt, 0, 28, 2);
    FIELD(last_timestamp, 4, 0, 32);
    SPLIT(tx_pkt_history, (12, 0, 32), (8, 0, 32));
    FIELD(tx_stats, 16, 0, 32);
};

struct hwbfd_ucode_rx_st : record<hwbfd_ucode_rx_st, 32> {
    FIELD(no_pkt_seen, 0, 0, 8);
    FIELD(exceed_cnt, 1, 0, 8);
    FIELD(last_pkt_seen, 0, 26, 1);
    FIELD(rx_pkt_seen, 0, 27, 1);
    FIELD(latency_exceeded, 0, 28, 1);
    FIELD(timed_out, 0, 29, 1);
    FIELD(last_timestamp, 4, 0, 32);
    SPLIT(rx_pkt_history, (12, 0, 32), (8, 0, 32));
    FIELD(rx_stats, 16, 0, 32);
};

struct hwbfd_echo_st : record<hwbfd_echo_st, 96> {
    NESTED(hwbfd_host_st, host, 0);
    NESTED(hwbfd_ucode_tx_st, ucode_tx, 32);
    NESTED(hwbfd_ucode_rx_st, ucode_rx, 64);
};

struct hwbfd_async_st : record<hwbfd_async_st, 256> {
    NESTED(hwbfd_host_st, host, 0);
    NESTED(hwbfd_ucode_tx_st, ucode_tx, 32);
    NESTED(hwbfd_ucode_rx_st, ucode_rx, 64);
    BYTES(ucode_rcv, 96, 32);  // the last control packet received, padded with zeros
};

struct hwbfd_packet_st : record<hwbfd_packet_st, 128> {
    FIELD(f_count, 0, 0, 8);
    FIELD(layer3_start, 1, 0, 8);
    FIELD(length, 2, 0, 8);
    FIELD(p_flag, 3, 6, 1);
    FIELD(coherency_always_1, 3, 7, 1);
    FIELD(bfd_start, 4, 0, 8);
    FIELD(output_ifh, 12, 0, 32);
    BYTES(pkt, 16, 112);
};

template <>
struct table<HWBFD_HASH_RSLT_STR> {
    using key = hwbfd_session_key_st;
    using entry = hwbfd_hash_result_st;
};
template <>
struct table<HWBFD_ASYNC_SESSION_STR> {
    using entry = hwbfd_async_st;
};
template <>
struct table<HWBFD_ECHO_SESSION_STR> {
    using entry = hwbfd_echo_st;
};
template <>
struct table<HWBFD_ASYNC_PACKET_STR> {
    using entry = hwbfd_packet_st;
};
template <>
struct table<HWBFD_ECHO_PACKET_STR> {
    using entry = hwbfd_packet_st;
};

}  // namespace fwd
