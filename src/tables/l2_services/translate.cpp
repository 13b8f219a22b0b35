// Translates the small hashes around bridging.
#include "tables/l2_services/logical.h"
#include "tables/l2_services/tables.h"
#include "tables/translate/frame.h"
#include "tables/translate/unmapped.h"

namespace fwd {
namespace {

// Converts control plane keys and results into their physical form, one function for a key and one
// for a result. The `rows` table joins each such pair to its physical table, and
// `l2_services_rows` hands the table out. The DHCP key has no row and is converted by a direct
// call. The functions here report `OK_pushHW` whatever the input holds.
trans_layer_rc hvx_xlate_msti_key(const hvx_l2_np_ttf_msti_key_st& in, msti_key_st& out) {
    out.copy(in, msti_key_st::main_int_ifh, msti_key_st::msti);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_msti_rslt(const hvx_l2_np_ttf_msti_res_st& in, msti_res_st& out) {
    using f = msti_res_st;
    out.copy(in, f::learn_only, f::egr_stp_blocked, f::ing_stp_blocked, f::learn_key);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_evpn_mh_peer_key(const hvx_l2_np_ttf_evpn_mh_peer_key_st& in,
                                          evpn_mh_peer_key_st& out) {
    out.copy(in, evpn_mh_peer_key_st::router_id, evpn_mh_peer_key_st::esi);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_evpn_mh_peer_rslt(const hvx_l2_np_ttf_evpn_mh_peer_res_st& in,
                                           evpn_mh_peer_res_st& out) {
    out.copy(in, evpn_mh_peer_res_st::evpn_peer_esi);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_mac_acc_rslt(const mac_acc_entry_st& in, mac_acc_entry_result_st& out,
                                      handle_resolver resolve) {
    // The input holds a handle, which means nothing in a physical entry, so it is first resolved
    // against the statistics table.
    out.set(mac_acc_entry_result_st::mac_acc_stats,
            resolve(DYN_STATS_STR, in[mac_acc_entry_st::mac_acc_stats]));
    return OK_pushHW;
}

// Keys whose logical and physical records are the same type are copied whole. ISID entries are
// zero in both key and result, while a VRRP entry keeps its key and has a zero result.
constexpr dispatch_row rows[] = {
    dispatch<l2_services_tables, MSTI_STR, hvx_xlate_msti_key, hvx_xlate_msti_rslt>,
    dispatch<l2_services_tables, EVPN_MH_PEER_STR, hvx_xlate_evpn_mh_peer_key, hvx_xlate_evpn_mh_peer_rslt>,
    dispatch<l2_services_tables, ISID_STR, hvx_zero_xlate<isid_key_st>, hvx_zero_xlate<isid_type>>,
    dispatch<l2_services_tables, MAC_ACC_STR, hvx_copy_xlate<mac_acc_entry_key_st>, hvx_xlate_mac_acc_rslt>,
    dispatch<l2_services_tables, VRRP_MAC_STR, hvx_copy_xlate<vrrp_vmac_entry_key_st>,
             hvx_zero_xlate<vrrp_vmac_entry_result_st>>,
};

}  // namespace

dispatch_rows l2_services_rows() { return rows; }

trans_layer_rc hvx_xlate_dhcp_binding_key(const hvx_l2_np_ttf_dhcp_binding_key_st& in,
                                          dhcp_binding_key_st& out) {
    using f = dhcp_binding_key_st;
    // `xid` and `bd_id` are 32 bits wide in the input but have 18 bits each in the physical key,
    // where `bd_id` is split into pieces of eight and ten bits.
    out.copy(in, f::mac, f::ip_addr, f::xid, f::bd_id);
    return OK_pushHW;
}

}  // namespace fwd
