// The counters, policers and queue of a class on one interface, as the control plane describes them.
#pragma once

#include "tables/common.h"

namespace fwd {

struct hvx_qos_hash_key_log_st : record<hvx_qos_hash_key_log_st, 8> {
    FIELD(ctrl_egress, 0, 0, 1);
    FIELD(ctrl_ingress, 0, 1, 1);
    FIELD(uidb_index, 1, 0, 16);
    FIELD(class_id, 3, 0, 16);
    FIELD(np_port, 5, 0, 16);
    FIELD(hw_np_port, 7, 0, 8);
};

struct hvx_qos_hash_result_log_st : record<hvx_qos_hash_result_log_st, 150> {
    FIELD(turbo, 0, 0, 1);
    FIELD(q_action_valid, 0, 1, 1);
    FIELD(l1_oh_neg, 0, 7, 1);
    FIELD(wred_dscp, 0, 10, 1);
    FIELD(queue_en, 0, 11, 1);
    FIELD(priority_en, 0, 12, 1);
    FIELD(dp_config, 0, 13, 1);
    FIELD(l1_oh_size, 2, 2, 6);
    FIELD(fid0, 4, 0, 32);
    NESTED(hvx_lptr_t, token_bucket, 12);
    NESTED(hvx_lptr_t, parent_token_bucket, 28);
    NESTED(hvx_lptr_t, grand_parent_token_bucket, 44);
    NESTED(hvx_lptr_t, stats_id, 60);
    NESTED(hvx_lptr_t, parent_stats_id, 76);
    NESTED(hvx_lptr_t, wred_profile_table_ptr, 102);
    NESTED(hvx_lptr_t, dscp_exp_offset_table_ptr, 118);
    ARRAY(exp_offsets, 134, 0, 8, 8);
    ARRAY(other_offsets, 142, 0, 8, 8);
};

struct acl_intf_key_log_st : record<acl_intf_key_log_st, 8> {
    FIELD(uidb_index, 0, 0, 16);
    FIELD(acl_id, 2, 0, 16);
    FIELD(ace_id, 4, 0, 32);
};

struct acl_intf_log_st : record<acl_intf_log_st, 17> {
    NESTED(hvx_lptr_t, intf_ace_stats_ptr, 0);
    FIELD(ace_priority, 16, 0, 8);
};

struct vidmon_intf_key_log_st : record<vidmon_intf_key_log_st, 7> {
    FIELD(ctrl_egress, 0, 0, 1);
    FIELD(ctrl_ingress, 0, 1, 1);
    FIELD(uidb_index, 1, 0, 16);
    FIELD(class_id, 3, 0, 16);
    FIELD(np_port, 5, 0, 16);
};

struct vidmon_intf_log_st : record<vidmon_intf_log_st, 40> {
    FIELD(bundle_ulid, 0, 0, 8);
    FIELD(compensation, 17, 0, 16);
    NESTED(hvx_lptr_t, intf_ace_stats_ptr, 19);
    FIELD(learn_limit_cnt_index, 35, 0, 32);
};

template <>
struct logical_table<HVY_TID_QOS_INTF> {
    using key = hvx_qos_hash_key_log_st;
    using result = hvx_qos_hash_result_log_st;
};
template <>
struct logical_table<HVY_TID_ACL_INTF> {
    using key = acl_intf_key_log_st;
    using result = acl_intf_log_st;
};
template <>
struct logical_table<HVY_TID_VIDMON_INTF> {
    using key = vidmon_intf_key_log_st;
    using result = vidmon_intf_log_st;
};

}  // namespace fwd
