// The result of a QoS class: what to police, how to mark and which WRED curve to take, for the class
// itself (child) and for the class above it (parent).
#pragma once

#include "tables/table.h"

namespace fwd {

enum qos_mark_action_t : u8 {
    QOS_MARK_PRECEDENCE,
    QOS_MARK_DSCP,
    QOS_MARK_INTERNAL_EXP,
    QOS_MARK_MPLS_EXP,
    QOS_MARK_QOS_GROUP,
    QOS_MARK_DISCARD_CLASS,
    QOS_MARK_INNER_COS,
    QOS_MARK_COS,
    QOS_MARK_DEI,
    QOS_MARK_TUNNEL_PRECEDENCE,
    QOS_MARK_TUNNEL_DSCP,
    QOS_MARK_NONE = 15,
};

struct mark_field_st : record<mark_field_st, 1> {
    FIELD(value, 0, 0, 6);
    FIELD(mark, 0, 6, 1);
};

struct mark_fields_st : record<mark_fields_st, 2> {
    NESTED(mark_field_st, field2, 0);
    NESTED(mark_field_st, field1, 1);
};

struct mark_actions_st : record<mark_actions_st, 2> {
    FIELD(value, 0, 0, 16);
    FIELD_AS(qos_mark_action_t, field2, 0, 0, 8);
    FIELD_AS(qos_mark_action_t, field1, 1, 0, 8);
};

// A class marks up to two fields. The colours share which; each has values of its own.
struct class_st : record<class_st, 8> {
    NESTED(mark_fields_st, mark_conform, 0);
    NESTED(mark_actions_st, mark_actions, 2);
    NESTED(mark_fields_st, mark_violate, 4);
    NESTED(mark_fields_st, mark_exceed, 6);
};

struct color_action_st : record<color_action_st, 1> {
    static constexpr u8 drop = 2;  // every other action keeps the packet
    FIELD(conform, 0, 0, 2);
    FIELD(exceed, 0, 2, 2);
    FIELD(violate, 0, 4, 2);
    FIELD(color_aware_policer, 0, 6, 1);
};

struct color_aware_st : record<color_aware_st, 2> {
    FIELD(color_aware_type, 0, 0, 3);
    FIELD(exceed_color_enable, 0, 3, 1);
    FIELD(conform_color, 0, 4, 6);
    FIELD(exceed_color, 0, 10, 6);
};

struct qos_fields_str : record<qos_fields_str, 32> {
    NESTED(color_action_st, child_color_action, 0);
    FIELD(flow_mask, 1, 0, 2);
    FIELD(ing_acos_egr_prio, 1, 2, 3);
    FIELD(wred_en, 1, 5, 1);
    FIELD(child_exceed_aware, 1, 6, 1);
    FIELD(child_conform_aware, 1, 7, 1);
    FIELD(value, 2, 0, 8);  // the next eight flags together
    FIELD(wred_dscp, 2, 0, 1);
    FIELD(wred_exp, 2, 1, 1);
    FIELD(wred_cos, 2, 2, 1);
    FIELD(p_mark, 2, 3, 1);
    FIELD(c_mark, 2, 4, 1);
    FIELD(gp_police, 2, 5, 1);
    FIELD(p_police, 2, 6, 1);
    FIELD(c_police, 2, 7, 1);
    FIELD(flow_aware, 3, 0, 1);
    FIELD(police_pps, 3, 1, 1);
    FIELD(wred_prec, 3, 2, 1);
    FIELD(wred_dc, 3, 3, 1);
    FIELD(wred_dei, 3, 4, 1);
    FIELD(wred_default, 3, 5, 1);
    FIELD(parent_conform_aware, 3, 6, 1);
    FIELD(coherency_always_1, 3, 7, 1);
    NESTED(color_aware_st, child_ca_cfg, 4);
    FIELD(class_id, 6, 0, 16);
    NESTED(class_st, child, 8);
    FIELD(qos_ext_ind, 16, 0, 16);
    FIELD(flow_qos_age_timeout, 18, 0, 8);
    NESTED(color_aware_st, parent_ca_cfg, 20);
    NESTED(color_action_st, parent_color_action, 22);
    FIELD(hierarchical_policer, 23, 0, 1);
    NESTED(class_st, parent, 24);
};

template <>
struct table<QOS_STR> {
    using entry = qos_fields_str;
};

}  // namespace fwd
