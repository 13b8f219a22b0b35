// Translates the offloaded continuity-check sessions. Writing one resets what the data plane kept in it.
#include "tables/cfm/logical.h"
#include "tables/cfm/tables.h"
#include "tables/translate/frame.h"

namespace fwd {
namespace {

trans_layer_rc hvx_xlate_cfm_hwo_rx_hash_key(const hvx_cfm_hwo_rx_hash_key_st& in, cfm_hwo_rx_key& out) {
    out.copy(in, cfm_hwo_rx_key::md_level, cfm_hwo_rx_key::peer_mep_id, cfm_hwo_rx_key::uidb_index);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_cfm_hwo_rx_hash_rslt(const hvx_cfm_hwo_rx_hash_rslt_st& in,
                                              cfm_hwo_rx_hash_rslt_st& out, handle_resolver resolve) {
    out.set(cfm_hwo_rx_hash_rslt_st::rx_sess_ptr,
            resolve(CFM_HWO_RX_SESSION_STR, in[hvx_cfm_hwo_rx_hash_rslt_st::rx_sess_lptr]));
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_cfm_hwo_rx_rslt(const hvx_cfm_hwo_rx_session_st& in, cfm_hwo_rx_session_st& out,
                                         handle_resolver resolve) {
    using from = hvx_cfm_hwo_rx_session_st;
    using f = cfm_hwo_rx_session_st;
    out.copy(in, f::peer_mac, f::md_level, f::punt_next_ccm, f::peer_mep_id, f::punt_interval)
        .set(f::coherency_always_1, 1)
        .set(f::valid, in[from::entry_valid])
        .set(f::peer_mac_valid, in[from::host_mac_valid])
        .set(f::rx_stats_ptr, resolve(DYN_STATS_STR, in[from::rx_stats_lptr]))
        .set(f::tx_sess_ptr, resolve(CFM_HWO_TX_SESSION_STR, in[from::tx_sess_lptr]))
        .set(f::ifh, in[from::if_handle]);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_cfm_hwo_tx_rslt(const hvx_cfm_hwo_tx_session_st& in, cfm_hwo_tx_session_st& out,
                                         handle_resolver resolve) {
    using from = hvx_cfm_hwo_tx_session_st;
    using f = cfm_hwo_tx_session_st;
    out.copy(in, f::uidb_index, f::ccm_msg_len, f::num_vlan_tags, f::vlan_tags, f::src_mac)
        .copy(in, f::first_tlv_offset, f::flags_ccm_interval, f::flags_rdi, f::opcode, f::version,
              f::md_level)
        .copy(in, f::local_mep_id, f::maid, f::tlv)
        .set(f::coherency_always_1, 1)
        .set(f::valid, in[from::entry_valid])
        .set(f::zero_seq, in[from::seq_num_zero])
        .set(f::tx_stats_ptr, resolve(DYN_STATS_STR, in[from::tx_stats_lptr]));
    return OK_pushHW;
}

constexpr dispatch_row rows[] = {
    dispatch<cfm_tables, CFM_HWO_RX_RSLT_STR, hvx_xlate_cfm_hwo_rx_hash_key, hvx_xlate_cfm_hwo_rx_hash_rslt>,
    dispatch<cfm_tables, CFM_HWO_RX_SESSION_STR, hvx_handle_key_xlate, hvx_xlate_cfm_hwo_rx_rslt>,
    dispatch<cfm_tables, CFM_HWO_TX_SESSION_STR, hvx_handle_key_xlate, hvx_xlate_cfm_hwo_tx_rslt>,
    dispatch<cfm_tables, LMM_COUNTER_STR, hvx_copy_xlate<lmm_counter_entry_key_st>,
             hvx_copy_xlate<lmm_counter_entry_st>>,
};

}  // namespace

dispatch_rows cfm_rows() { return rows; }

}  // namespace fwd
