// Ethernet OAM: the offloaded continuity-check sessions, and the loss-measurement counters.
#pragma once

#include "tables/table.h"

namespace fwd {

struct cfm_hwo_rx_key : record<cfm_hwo_rx_key, 4> {
    FIELD(md_level, 0, 0, 3);
    FIELD(peer_mep_id, 0, 3, 13);
    FIELD(uidb_index, 2, 0, 16);
};

struct cfm_hwo_rx_hash_rslt_st : record<cfm_hwo_rx_hash_rslt_st, 4> {
    FIELD(rx_sess_ptr, 0, 0, 32);
};

// What the data plane remembers of a peer.
struct cfm_hwo_rx_ucode_st : record<cfm_hwo_rx_ucode_st, 16> {
    FIELD(sess_chksum, 0, 0, 16);
    FIELD(ccm_miss_count, 2, 0, 8);
    FIELD(timed_out, 3, 1, 1);
    FIELD(rx_prev_count, 3, 2, 6);
    SPLIT_BYTES(smac, 4, 4, 10, 2);
    FIELD(punt_next_ccm, 8, 11, 1);
    FIELD(rx_ccm_interval, 8, 12, 3);
    FIELD(mac_valid, 8, 15, 1);
    FIELD(rx_timer_cnt, 14, 0, 16);
};

struct cfm_hwo_rx_session_st : record<cfm_hwo_rx_session_st, 48> {
    SPLIT_BYTES(peer_mac, 4, 4, 0, 2);
    FIELD(md_level, 3, 1, 3);
    FIELD(valid, 3, 4, 1);
    FIELD(punt_next_ccm, 3, 5, 1);
    FIELD(peer_mac_valid, 3, 6, 1);
    FIELD(coherency_always_1, 3, 7, 1);
    FIELD(peer_mep_id, 8, 0, 16);
    FIELD(punt_interval, 10, 1, 15);
    FIELD(rx_stats_ptr, 13, 0, 24);
    FIELD(tx_sess_ptr, 17, 0, 24);
    FIELD(ifh, 20, 0, 32);
    NESTED(cfm_hwo_rx_ucode_st, ucode, 32);
};

struct cfm_hwo_tx_ucode_st : record<cfm_hwo_tx_ucode_st, 16> {
    FIELD(ccm_tx_counter, 0, 0, 32);
    FIELD(rx_timeout, 4, 31, 1);
};

struct cfm_hwo_tx_session_st : record<cfm_hwo_tx_session_st, 160> {
    FIELD(uidb_index, 0, 0, 16);
    FIELD(ccm_msg_len, 2, 0, 8);
    FIELD(valid, 3, 3, 1);
    FIELD(zero_seq, 3, 4, 1);
    FIELD(num_vlan_tags, 3, 5, 2);
    FIELD(coherency_always_1, 3, 7, 1);
    FIELD(first_tlv_offset, 4, 0, 8);
    FIELD(flags_ccm_interval, 5, 0, 3);
    FIELD(flags_rdi, 5, 7, 1);
    FIELD(opcode, 6, 0, 8);
    FIELD(version, 7, 0, 5);
    FIELD(md_level, 7, 5, 3);
    BYTES(vlan_tags, 8, 8);
    FIELD(local_mep_id, 28, 0, 16);
    BYTES(maid, 32, 48);
    SPLIT_BYTES(tlv, 80, 52, 134, 2);
    SPLIT_BYTES(src_mac, 132, 2, 140, 4);
    FIELD(tx_stats_ptr, 136, 0, 24);
    NESTED(cfm_hwo_tx_ucode_st, ucode, 144);
};

struct lmm_counter_entry_key_st : record<lmm_counter_entry_key_st, 2> {
    FIELD(lmm_session_idx, 0, 0, 16);
};

struct lmm_counter_entry_st : record<lmm_counter_entry_st, 4> {
    FIELD(lmm_counter, 0, 0, 32);
};

template <>
struct table<CFM_HWO_RX_RSLT_STR> {
    using key = cfm_hwo_rx_key;
    using entry = cfm_hwo_rx_hash_rslt_st;
};
template <>
struct table<CFM_HWO_RX_SESSION_STR> {
    using entry = cfm_hwo_rx_session_st;
};
template <>
struct table<CFM_HWO_TX_SESSION_STR> {
    using entry = cfm_hwo_tx_session_st;
};
template <>
struct table<LMM_COUNTER_STR> {
    using entry = lmm_counter_entry_st;
};

}  // namespace fwd
