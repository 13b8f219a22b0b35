// Subscriber sessions as the control plane sends them.
#pragma once

#include "tables/common.h"

namespace fwd {

struct pppoe_sid_leaf_key_st : record<pppoe_sid_leaf_key_st, 7> {
    FIELD(parent_uidb_index, 0, 0, 16);
    FIELD(pppoe_sid, 2, 0, 32);
};

struct pppoe_sid_leaf_st : record<pppoe_sid_leaf_st, 32> {
    FIELD(sub_uidb, 10, 0, 32);
};

struct ipoe_sub_leaf_key_st : record<ipoe_sub_leaf_key_st, 12> {
    FIELD(parent_uidb_index, 0, 0, 16);
    FIELD(ovlan, 2, 0, 16);
    FIELD(ivlan, 4, 0, 16);
    BYTES(smac, 6, 6);
};

struct ipoe_sub_leaf_st : record<ipoe_sub_leaf_st, 4> {
    FIELD(sub_uidb, 0, 0, 32);
};

struct l2tp_sid_xid_leaf_key_st : record<l2tp_sid_xid_leaf_key_st, 8> {
    FIELD(l2tp_sid, 0, 0, 32);
};

struct l2tp_sid_leaf_st : record<l2tp_sid_leaf_st, 84> {
    FIELD(link_bundle, 0, 1, 1);
    FIELD(lag_raw_hash, 4, 0, 16);
    FIELD(output_uidb, 6, 0, 16);
    FIELD(sfp, 8, 0, 16);  // the bundle, with `link_bundle`
    FIELD(ttl, 10, 0, 8);
    NESTED(hvx_lptr_t, stats_ptr, 11);
    FIELD(ip_checksum, 28, 0, 16);
    FIELD(src_port, 30, 0, 16);
    FIELD(table_id, 32, 0, 16);
    FIELD(lac_ip, 36, 0, 32);
    FIELD(lns_ip, 40, 0, 32);
    FIELD(set_tos, 44, 0, 1);
    FIELD(reflect_tos, 44, 1, 1);
    FIELD(reflect_df, 44, 2, 1);
    FIELD(set_df, 44, 3, 1);
    FIELD(remote_rack, 45, 0, 1);
    FIELD(rx_lag_hash_en, 45, 7, 1);
    FIELD(lns_tunnel_id, 46, 0, 16);
    FIELD(lns_session_id, 48, 0, 16);
    FIELD(tos, 50, 0, 8);
};

template <>
struct logical_table<HVY_TID_PPOE> {
    using key = pppoe_sid_leaf_key_st;
    using result = pppoe_sid_leaf_st;
};
template <>
struct logical_table<HVY_TID_IPOE> {
    using key = ipoe_sub_leaf_key_st;
    using result = ipoe_sub_leaf_st;
};
template <>
struct logical_table<HVY_TID_L2TP> {
    using key = l2tp_sid_xid_leaf_key_st;
    using result = l2tp_sid_leaf_st;
};

}  // namespace fwd
