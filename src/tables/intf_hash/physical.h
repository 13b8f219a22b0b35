// What a QoS class, an access-list entry or a video-monitoring class owns on one interface: its counters,
// policers and queue. A classifier's result is shared between interfaces; these entries are not.
#pragma once

#include "tables/table.h"

namespace fwd {

struct h_qos_vek_hash_key_st : record<h_qos_vek_hash_key_st, 8> {
    FIELD(class_id, 0, 0, 16);
    FIELD(uidb_index, 2, 0, 16);
    FIELD(ctrl_ingress, 4, 6, 1);
    FIELD(ctrl_egress, 4, 7, 1);
    FIELD(sat_icl_bundle_port, 5, 0, 8);
    FIELD(np_port, 6, 0, 16);
};

// `c_`, `p_` and `gp_` are the class, its parent and its grandparent; `tb` is a policer.
struct qos_intf_fields_st : record<qos_intf_fields_st, 32> {
    FIELD(queue_en, 0, 0, 1);
    FIELD(queue_stats_offset, 0, 1, 3);
    FIELD(l1_oh_neg, 0, 4, 1);
    FIELD(match, 0, 5, 1);
    FIELD(turbo, 0, 6, 1);
    FIELD(q_action_valid, 0, 7, 1);
    FIELD(c_stat, 1, 0, 24);
    FIELD(l1_oh_size, 4, 0, 8);
    FIELD(p_stat, 5, 0, 24);
    FIELD(c_tb, 9, 0, 24);
    FIELD(p_tb, 13, 0, 24);
    FIELD(dp_config, 16, 3, 1);
    FIELD(priority_en, 16, 4, 1);
    FIELD(gp_tb, 17, 0, 24);  // a counter when `dp_config` is set
    SPLIT3(queue_id, (12, 0, 8), (8, 0, 8), (16, 5, 3));
    FIELD(queue_id_low, 12, 0, 8);
    FIELD(queue_id_high, 8, 0, 8);
    FIELD(queue_id_high_ext, 16, 5, 3);
    FIELD(profile_table_ptr, 28, 4, 28);

    // WRED by DSCP.
    struct wred_offset_ptr {
        FIELD(offset_table_ptr, 20, 0, 28);
    };
    // WRED by a three-bit mark: eight offsets of three bits, for MPLS EXP in the second word.
    struct wred_offset_array {
        FIELD(offset_array_0, 20, 0, 24);
        FIELD(offset_array_1, 24, 0, 24);
        ARRAY(other_offsets, 20, 0, 3, 8);
        ARRAY(exp_offsets, 24, 0, 3, 8);
    };
};

struct acl_intf_hash_key_st : record<acl_intf_hash_key_st, 8> {
    FIELD(acl_id, 0, 0, 16);
    FIELD(uidb_index, 2, 0, 16);
    FIELD(ace_id, 4, 0, 32);
};

struct acl_intf_str : record<acl_intf_str, 16> {
    FIELD(spare2, 1, 0, 8);
    FIELD(ace_priority, 2, 0, 8);
    FIELD(valid, 3, 0, 1);
    FIELD(rsvd, 3, 1, 3);
    FIELD(match, 3, 4, 1);
    FIELD(sp5, 3, 5, 1);
    FIELD(sp6, 3, 6, 1);
    FIELD(sp7, 3, 7, 1);
    FIELD(stats_id, 4, 0, 32);
};

struct vidmon_intf_hash_key : record<vidmon_intf_hash_key, 8> {
    FIELD(class_id, 0, 0, 16);
    FIELD(uidb_index, 2, 0, 16);
    FIELD(ctrl_pad1, 5, 0, 2);
    FIELD(ctrl_ingress, 5, 2, 1);
    FIELD(ctrl_egress, 5, 3, 1);
    FIELD(ctrl_pad2, 5, 4, 2);
    FIELD(ctrl_pad3, 5, 6, 2);
    FIELD(np_port, 6, 0, 16);
};

struct vidmon_intf_str : record<vidmon_intf_str, 16> {
    FIELD(bundle_ulid, 0, 0, 8);
    FIELD(valid, 3, 0, 1);
    FIELD(match, 3, 4, 1);
    FIELD(is_stats_hash, 3, 5, 1);
    FIELD(is_tcam_result, 3, 6, 1);
    FIELD(is_flow_result, 3, 7, 1);
    FIELD(intf_ace_stats_ptr, 5, 0, 24);
    FIELD(compensation, 8, 0, 16);
    FIELD(learn_limit_cnt_index, 13, 0, 24);
};

template <>
struct table<QOS_INTF_STR> {
    using key = h_qos_vek_hash_key_st;
    using entry = qos_intf_fields_st;
};
template <>
struct table<ACL_INTF_STR> {
    using key = acl_intf_hash_key_st;
    using entry = acl_intf_str;
};
template <>
struct table<VIDMON_INTF_STR> {
    using key = vidmon_intf_hash_key;
    using entry = vidmon_intf_str;
};

}  // namespace fwd
