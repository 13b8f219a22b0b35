// The result of a QoS class as the control plane sends it.
#pragma once

#include "tables/common.h"
#include "tables/tcam/logical.h"

namespace fwd {

// Which field a marking sets. The values are those of a whole TOS byte where that is the field's home.
enum qos_mark_opcode_e : u8 {
    QOS_OPCODE_PRECEDENCE,
    QOS_OPCODE_DSCP,
    QOS_OPCODE_DISCARD_CLASS,
    QOS_OPCODE_QOS_GROUP,
    QOS_OPCODE_INNER_COS,
    QOS_OPCODE_COS,
    QOS_OPCODE_MPLS_EXP,
    QOS_OPCODE_INTERNAL_EXP,
    QOS_OPCODE_TUNNEL_PRECEDENCE,
    QOS_OPCODE_TUNNEL_DSCP,
    QOS_OPCODE_DEI = 14,
    QOS_OPCODE_UNUSED,
};

struct qos_marking_log_st : record<qos_marking_log_st, 3> {
    FIELD(actionOpCode2, 0, 0, 4);
    FIELD(actionOpCode1, 0, 4, 4);
    FIELD(mark_value1, 1, 0, 8);
    FIELD(mark_value2, 2, 0, 8);
};

struct qos_markings_log_st : record<qos_markings_log_st, 9> {
    NESTED(qos_marking_log_st, conform_marking, 0);
    NESTED(qos_marking_log_st, exceed_marking, 3);
    NESTED(qos_marking_log_st, violate_marking, 6);
};

struct qos_policer_action_log_st : record<qos_policer_action_log_st, 1> {
    FIELD(policer_confirm_action, 0, 0, 2);
    FIELD(policer_exceed_action, 0, 2, 2);
    FIELD(policer_violate_action, 0, 4, 2);
    FIELD(policer_color_aware, 0, 6, 1);
};

struct qos_color_aware_log_st : record<qos_color_aware_log_st, 2> {
    FIELD(exceed_color_enable, 0, 0, 1);
    FIELD(color_aware_type, 0, 1, 3);
    FIELD(conform_color, 0, 4, 6);
    FIELD(exceed_color, 0, 10, 6);
};

struct hvx_qos_tcam_result_log_st : record<hvx_qos_tcam_result_log_st, 39> {
    FIELD(wred_prec, 0, 0, 1);
    FIELD(wred_discard_class, 0, 1, 1);
    FIELD(wred_dei, 0, 2, 1);
    FIELD(wred_default, 0, 3, 1);
    FIELD(wred_dscp, 0, 4, 1);
    FIELD(wred_exp, 0, 5, 1);
    FIELD(wred_cos, 0, 6, 1);
    FIELD(flags_parent_marking, 0, 7, 1);
    FIELD(flags_marking, 0, 8, 1);
    FIELD(flags_parent_policer, 0, 9, 1);
    FIELD(flags_policer, 0, 10, 1);
    FIELD(flags_policer_pps, 0, 11, 1);
    FIELD(flags_gp_police, 0, 12, 1);
    FIELD(flow_aware, 0, 13, 1);
    FIELD(flow_mask_mode, 0, 14, 2);
    FIELD(flags_wred, 0, 16, 1);
    FIELD(flags_child_conform_aware, 0, 17, 1);
    FIELD(flags_parent_conform_aware, 0, 18, 1);
    FIELD(direction, 0, 19, 1);  // 1 at ingress
    FIELD(acos, 4, 0, 8);
    NESTED(qos_policer_action_log_st, policer_action, 5);
    NESTED(qos_policer_action_log_st, parent_policer_action, 6);
    NESTED(qos_color_aware_log_st, child_color_aware_cfg, 7);
    NESTED(qos_color_aware_log_st, parent_color_aware_cfg, 9);
    FIELD(class_id, 11, 0, 16);
    FIELD(qos_ext_ind, 13, 0, 16);
    FIELD(flow_age, 15, 0, 8);
    NESTED(qos_markings_log_st, child, 16);
    NESTED(qos_markings_log_st, parent, 25);
};

template <>
struct logical_table<HVY_TID_QOS_IPV4> {
    using key = superkey_t;
    using result = hvx_qos_tcam_result_log_st;
};
template <>
struct logical_table<HVY_TID_QOS_IPV6> : logical_table<HVY_TID_QOS_IPV4> {};
template <>
struct logical_table<HVY_TID_QOS_MPLS> : logical_table<HVY_TID_QOS_IPV4> {};

}  // namespace fwd
