// Translates the results of QoS classes.
#include "tables/qos/logical.h"
#include "tables/qos/physical.h"
#include "tables/qos/tables.h"
#include "tables/translate/frame.h"

namespace fwd {
namespace {

using from = hvx_qos_tcam_result_log_st;
using f = qos_fields_str;

struct mark_rule {
    u8 action;  // a qos_mark_action_t; the data plane passes over those it has no name for
    u8 shift;   // from the value's place in a TOS byte
};

// By qos_mark_opcode_e.
constexpr mark_rule mark_rules[16] = {
    {QOS_MARK_PRECEDENCE, 5},
    {QOS_MARK_DSCP, 2},
    {QOS_MARK_DISCARD_CLASS, 0},
    {QOS_MARK_QOS_GROUP, 0},
    {QOS_MARK_INNER_COS, 0},
    {QOS_MARK_COS, 0},
    {QOS_MARK_MPLS_EXP, 0},
    {QOS_MARK_INTERNAL_EXP, 0},
    {QOS_MARK_TUNNEL_PRECEDENCE, 5},
    {QOS_MARK_TUNNEL_DSCP, 2},
    {11, 0},
    {12, 0},
    {13, 0},
    {14, 0},
    {QOS_MARK_DEI, 0},
    {QOS_MARK_NONE, 0},
};

// One of the two fields that a class may mark. The colours that mark it must agree on what it is.
bool put_mark(const qos_markings_log_st& in, auto opcode, auto value, class_st& out, auto action,
              auto place) {
    u8 agreed = QOS_OPCODE_UNUSED;
    const auto put_colour = [&](auto marking, auto marks) {
        const u8 code = in[marking / opcode];
        if (code == QOS_OPCODE_UNUSED) return true;
        if (agreed != QOS_OPCODE_UNUSED && agreed != code) return false;
        agreed = code;
        out.ref(marks / place)
            .set(mark_field_st::mark, 1)
            .set(mark_field_st::value, in[marking / value] >> mark_rules[code].shift);
        return true;
    };
    const bool agree = put_colour(qos_markings_log_st::conform_marking, class_st::mark_conform) &&
                       put_colour(qos_markings_log_st::exceed_marking, class_st::mark_exceed) &&
                       put_colour(qos_markings_log_st::violate_marking, class_st::mark_violate);
    out.set(class_st::mark_actions / action, mark_rules[agreed].action);
    return agree;
}

bool put_markings(const qos_markings_log_st& in, class_st& out) {
    using marking = qos_marking_log_st;
    return put_mark(in, marking::actionOpCode1, marking::mark_value1, out, mark_actions_st::field1,
                    mark_fields_st::field1) &&
           put_mark(in, marking::actionOpCode2, marking::mark_value2, out, mark_actions_st::field2,
                    mark_fields_st::field2);
}

color_action_st color_action_of(qos_policer_action_log_st in) {
    using action = qos_policer_action_log_st;
    return color_action_st{}
        .set(color_action_st::conform, in[action::policer_confirm_action])
        .set(color_action_st::exceed, in[action::policer_exceed_action])
        .set(color_action_st::violate, in[action::policer_violate_action])
        .set(color_action_st::color_aware_policer, in[action::policer_color_aware]);
}

color_aware_st color_aware_of(qos_color_aware_log_st in) {
    using cfg = color_aware_st;
    return color_aware_st{}.copy(in, cfg::color_aware_type, cfg::exceed_color_enable, cfg::conform_color,
                                 cfg::exceed_color);
}

void put_policing(const from& in, qos_fields_str& out) {
    out.set(f::child_color_action, color_action_of(in[from::policer_action]))
        .set(f::parent_color_action, color_action_of(in[from::parent_policer_action]))
        .set(f::child_ca_cfg, color_aware_of(in[from::child_color_aware_cfg]))
        .set(f::parent_ca_cfg, color_aware_of(in[from::parent_color_aware_cfg]));

    const bool child = in[from::flags_policer], parent = in[from::flags_parent_policer];
    const bool both_color_aware = out[f::child_color_action / color_action_st::color_aware_policer] &&
                                  out[f::parent_color_action / color_action_st::color_aware_policer];
    out.set(f::c_police, child || in[from::flags_policer_pps])
        .set(f::police_pps, in[from::flags_policer_pps])
        .set(f::p_police, parent)
        .set(f::gp_police, in[from::flags_gp_police] && !both_color_aware)
        .set(f::hierarchical_policer, parent || in[from::flags_gp_police])
        .set(f::child_conform_aware, child && in[from::flags_child_conform_aware])
        .set(f::parent_conform_aware, parent && in[from::flags_parent_conform_aware]);
}

trans_layer_rc hvx_xlate_qos_ipv4_rslt(const from& in, qos_fields_str& out) {
    constexpr u8 lowest_egress_priority = 2;
    const u8 acos = in[from::acos];
    out.copy(in, f::class_id, f::qos_ext_ind, f::flow_aware)
        .copy(in, f::wred_prec, f::wred_dei, f::wred_default, f::wred_dscp, f::wred_exp, f::wred_cos)
        .set(f::wred_dc, in[from::wred_discard_class])
        .set(f::wred_en, in[from::flags_wred])
        .set(f::flow_mask, in[from::flow_mask_mode])
        .set(f::flow_qos_age_timeout, in[from::flow_age])
        .set(f::ing_acos_egr_prio, in[from::direction] ? acos : std::min(acos, lowest_egress_priority))
        .set(f::c_mark, in[from::flags_marking])
        .set(f::p_mark, in[from::flags_parent_marking])
        .set(f::coherency_always_1, 1);
    put_policing(in, out);
    const bool agree = put_markings(in[from::child], out.ref(f::child)) &&
                       put_markings(in[from::parent], out.ref(f::parent));
    return agree ? OK_pushHW : Not_OK;
}

constexpr dispatch_row rows[] = {
    dispatch<qos_tables, QOS_STR, generic_xlate_key, hvx_xlate_qos_ipv4_rslt>,
};

}  // namespace

dispatch_rows qos_rows() { return rows; }

}  // namespace fwd
