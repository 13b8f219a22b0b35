// Offloaded continuity-check sessions as the control plane sends them.
#pragma once

#include "tables/cfm/physical.h"
#include "tables/common.h"

namespace fwd {

struct hvx_cfm_hwo_rx_hash_key_st : record<hvx_cfm_hwo_rx_hash_key_st, 5> {
    FIELD(uidb_index, 0, 0, 16);
    FIELD(peer_mep_id, 2, 0, 16);
    FIELD(md_level, 4, 0, 8);
};

struct hvx_cfm_hwo_rx_hash_rslt_st : record<hvx_cfm_hwo_rx_hash_rslt_st, 16> {
    NESTED(hvx_lptr_t, rx_sess_lptr, 0);
};

struct hvx_cfm_hwo_rx_session_st : record<hvx_cfm_hwo_rx_session_st, 64> {
    FIELD(entry_valid, 0, 0, 1);
    FIELD(host_mac_valid, 0, 1, 1);
    FIELD(punt_next_ccm, 0, 2, 1);
    BYTES(peer_mac, 1, 6);
    FIELD(punt_interval, 7, 0, 16);
    FIELD(peer_mep_id, 9, 0, 16);
    FIELD(md_level, 11, 0, 8);
    FIELD(if_handle, 12, 0, 32);
    NESTED(hvx_lptr_t, rx_stats_lptr, 16);
    NESTED(hvx_lptr_t, tx_sess_lptr, 32);
};

struct hvx_cfm_hwo_tx_session_st : record<hvx_cfm_hwo_tx_session_st, 151> {
    FIELD(seq_num_zero, 0, 0, 1);
    FIELD(entry_valid, 0, 1, 1);
    FIELD(num_vlan_tags, 2, 0, 8);
    FIELD(ccm_msg_len, 3, 0, 8);
    NESTED(hvx_lptr_t, tx_stats_lptr, 4);
    FIELD(uidb_index, 20, 0, 32);
    BYTES(vlan_tags, 24, 8);
    BYTES(src_mac, 32, 6);
    FIELD(first_tlv_offset, 38, 0, 8);
    FIELD(flags_ccm_interval, 39, 0, 3);
    FIELD(flags_rdi, 39, 7, 1);
    FIELD(opcode, 40, 0, 8);
    FIELD(version, 41, 0, 5);
    FIELD(md_level, 41, 5, 3);
    BYTES(maid, 42, 48);
    FIELD(local_mep_id, 90, 0, 16);
    BYTES(tlv, 92, 54);
};

template <>
struct logical_table<HVY_TID_CFM_HWO_RX_HASH> {
    using key = hvx_cfm_hwo_rx_hash_key_st;
    using result = hvx_cfm_hwo_rx_hash_rslt_st;
};
template <>
struct logical_table<HVY_TID_CFM_HWO_RX> {
    using key = hvx_lptr_t;
    using result = hvx_cfm_hwo_rx_session_st;
};
template <>
struct logical_table<HVY_TID_CFM_HWO_TX> {
    using key = hvx_lptr_t;
    using result = hvx_cfm_hwo_tx_session_st;
};
template <>
struct logical_table<HVY_TID_LMM_COUNTER> {
    using key = lmm_counter_entry_key_st;
    using result = lmm_counter_entry_st;
};

}  // namespace fwd
