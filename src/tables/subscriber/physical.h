// Subscriber sessions: PPPoE and IPoE find a subscriber's interface record, L2TP its tunnel.
#pragma once

#include "tables/table.h"

namespace fwd {

struct pppoe_sid_phy_leaf_key_type : record<pppoe_sid_phy_leaf_key_type, 4> {
    FIELD(parent_uidb_index, 0, 0, 16);
    FIELD(pppoe_sid, 2, 0, 16);
};

struct pppoe_sid_phy_leaf_type : record<pppoe_sid_phy_leaf_type, 4> {
    FIELD(sub_uidb, 0, 0, 32);
};

struct ipoe_sub_phy_leaf_key_type : record<ipoe_sub_phy_leaf_key_type, 15> {
    FIELD(parent_uidb, 0, 0, 16);
    FIELD(ovlan, 2, 0, 16);
    FIELD(ivlan, 4, 0, 16);
    BYTES(smac, 6, 6);
    BYTES(pad, 12, 3);
};

struct ipoe_sub_phy_leaf_type : record<ipoe_sub_phy_leaf_type, 2> {
    FIELD(uidb_index, 0, 0, 16);
};

struct l2tp_sid_leaf_key_type : record<l2tp_sid_leaf_key_type, 4> {
    FIELD(l2tp_sid_tid, 0, 0, 32);
};

struct l2tp_sid_leaf_type : record<l2tp_sid_leaf_type, 32> {
    FIELD(ttl, 0, 0, 8);
    FIELD(remote_rack, 1, 0, 1);
    FIELD(tcp_mss_adjust, 1, 1, 1);
    FIELD(rx_lag_hash_en, 1, 7, 1);
    FIELD(set_df, 2, 4, 1);
    FIELD(reflect_df, 2, 5, 1);
    FIELD(reflect_tos, 2, 6, 1);
    FIELD(set_tos, 2, 7, 1);
    FIELD(valid, 3, 0, 1);
    FIELD(match, 3, 4, 1);
    FIELD(link_bundle, 3, 6, 1);
    FIELD(lag_id, 4, 0, 16);  // with `link_bundle`
    FIELD(sfp, 4, 0, 16);     // without
    FIELD(output_uidb, 6, 0, 16);
    FIELD(tos, 8, 0, 8);
    FIELD(stats_ptr, 9, 0, 24);
    FIELD(lag_raw_hash, 12, 0, 16);
    FIELD(ip_checksum, 14, 0, 16);
    FIELD_BE(lac_ip, 16, 0, 32);
    FIELD_BE(lns_ip, 20, 0, 32);
    FIELD(table_id, 24, 0, 16);
    FIELD(src_port, 26, 0, 16);
    FIELD(lns_session_id, 28, 0, 16);
    FIELD(lns_tunnel_id, 30, 0, 16);
};

template <>
struct table<PPPOE_STR> {
    using key = pppoe_sid_phy_leaf_key_type;
    using entry = pppoe_sid_phy_leaf_type;
};
template <>
struct table<IPOE_STR> {
    using key = ipoe_sub_phy_leaf_key_type;
    using entry = ipoe_sub_phy_leaf_type;
};
template <>
struct table<L2TP_STR> {
    using key = l2tp_sid_leaf_key_type;
    using entry = l2tp_sid_leaf_type;
};

}  // namespace fwd
