// The small hashes around bridging: spanning-tree instances, EVPN peers, service instances, MAC
// accounting, virtual router addresses and DHCP bindings.
#pragma once

#include "tables/table.h"

namespace fwd {

struct msti_key_st : record<msti_key_st, 5> {
    FIELD(main_int_ifh, 0, 0, 32);
    FIELD(msti, 4, 0, 8);
};

struct msti_res_st : record<msti_res_st, 2> {
    FIELD(learn_only, 0, 5, 1);
    FIELD(egr_stp_blocked, 0, 6, 1);
    FIELD(ing_stp_blocked, 0, 7, 1);
    FIELD(learn_key, 1, 0, 8);
};

struct evpn_mh_peer_key_st : record<evpn_mh_peer_key_st, 8> {
    FIELD(router_id, 0, 0, 32);
    FIELD(esi, 4, 0, 20);
};

struct evpn_mh_peer_res_st : record<evpn_mh_peer_res_st, 4> {
    FIELD(evpn_peer_esi, 0, 0, 32);
};

// Backbone bridging is not forwarded: its entries are accepted, and are all zero.
struct isid_key_st : record<isid_key_st, 6> {};
struct isid_type : record<isid_type, 32> {};

struct mac_acc_entry_key_st : record<mac_acc_entry_key_st, 8> {
    BYTES(mac, 0, 6);
    FIELD(src_port, 6, 0, 16);
};

struct mac_acc_entry_result_st : record<mac_acc_entry_result_st, 4> {
    FIELD(mac_acc_stats, 0, 0, 32);
};

// That the address is there is all an entry says.
using vrrp_vmac_entry_key_st = mac_acc_entry_key_st;
struct vrrp_vmac_entry_result_st : record<vrrp_vmac_entry_result_st, 1> {};

struct dhcp_binding_key_st : record<dhcp_binding_key_st, 15> {
    SPLIT_BYTES(mac, 3, 3, 0, 3);
    FIELD_BE(ip_addr, 6, 0, 32);
    FIELD(xid, 10, 10, 18);
    SPLIT(bd_id, (14, 0, 8), (10, 0, 10));
};

template <>
struct table<MSTI_STR> {
    using key = msti_key_st;
    using entry = msti_res_st;
};
template <>
struct table<EVPN_MH_PEER_STR> {
    using key = evpn_mh_peer_key_st;
    using entry = evpn_mh_peer_res_st;
};
template <>
struct table<ISID_STR> {
    using key = isid_key_st;
    using entry = isid_type;
};
template <>
struct table<MAC_ACC_STR> {
    using key = mac_acc_entry_key_st;
    using entry = mac_acc_entry_result_st;
};
template <>
struct table<VRRP_MAC_STR> {
    using key = vrrp_vmac_entry_key_st;
    using entry = vrrp_vmac_entry_result_st;
};

}  // namespace fwd
