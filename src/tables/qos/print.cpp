// QoS classes: as a table entry, and as the result of a TCAM line.
#include "tables/print/printers.h"
#include "tables/qos/physical.h"

namespace fwd {

namespace {

// The child or the parent of a QoS class.
void print_qos_level(const text_lines& out, const std::string& level, color_aware_st cfg,
                     color_action_st action, class_st marks) {
    using c = color_aware_st;
    using a = color_action_st;
    using m = mark_actions_st;
    lines<c>(out.text, cfg)(c::color_aware_type, c::exceed_color_enable, c::conform_color, c::exceed_color);
    lines<a>(out.text, action, level + "_ca: ")(a::conform, a::exceed, a::violate, a::color_aware_policer);
    lines<m>(out.text, marks[class_st::mark_actions], level + "_action: ")(m::value, m::field1, m::field2);
    const auto print_color = [&](const char* color, mark_fields_st fields) {
        lines<mark_fields_st>(out.text, fields, level + color)(mark_fields_st::field1 / mark_field_st::mark,
                                                               mark_fields_st::field2 / mark_field_st::value);
    };
    print_color("_conform: ", marks[class_st::mark_conform]);
    print_color("_exceed: ", marks[class_st::mark_exceed]);
    print_color("_violate: ", marks[class_st::mark_violate]);
}

void snprintf__QOS_STR(const lines<qos_fields_str>& out) {
    using f = qos_fields_str;
    out(f::class_id, f::police_pps, f::wred_prec, f::wred_dc, f::wred_dei, f::wred_default,
        f::coherency_always_1, f::value, f::wred_dscp, f::wred_exp, f::wred_cos, f::p_mark, f::c_mark,
        f::gp_police, f::p_police, f::c_police, f::ing_acos_egr_prio, f::wred_en, f::child_exceed_aware,
        f::child_conform_aware);
    print_qos_level(out, "child", out[f::child_ca_cfg], out[f::child_color_action], out[f::child]);
    print_qos_level(out, "parent", out[f::parent_ca_cfg], out[f::parent_color_action], out[f::parent]);
}

// The result of a TCAM line has the same fields by their paths, in an order of its own.
void print_paths(const lines<color_action_st>& out) {
    using f = color_action_st;
    out(f::color_aware_policer, f::violate, f::exceed, f::conform);
}

void print_paths(const lines<color_aware_st>& out) {
    using f = color_aware_st;
    out(f::exceed_color, f::conform_color, f::exceed_color_enable, f::color_aware_type);
}

void print_paths(const lines<class_st>& out) {
    using f = class_st;
    out.path(f::mark_actions)(mark_actions_st::field1, mark_actions_st::field2);
    for (const auto& color :
         {out.path(f::mark_conform), out.path(f::mark_exceed), out.path(f::mark_violate)}) {
        color.path(mark_fields_st::field1)(mark_field_st::mark, mark_field_st::value);
        color.path(mark_fields_st::field2)(mark_field_st::mark, mark_field_st::value);
    }
}

constexpr printer_row rows[] = {
    PRINTER(QOS_STR),
};

}  // namespace

constinit const printer_list qos_printers = rows;

void print_qos_tcam_result(entry_text& text, bytes_view data) {
    using f = qos_fields_str;
    const lines<f> out(text, data);
    out(f::wred_default, f::wred_dei, f::wred_dc, f::wred_prec, f::police_pps, f::c_police, f::p_police,
        f::gp_police, f::c_mark, f::p_mark, f::wred_cos, f::wred_exp, f::wred_dscp, f::child_conform_aware,
        f::child_exceed_aware, f::wred_en, f::ing_acos_egr_prio);
    print_paths(out.path(f::child_color_action));
    out(f::class_id);
    print_paths(out.path(f::child_ca_cfg));
    print_paths(out.path(f::child));
    print_paths(out.path(f::parent_color_action));
    print_paths(out.path(f::parent_ca_cfg));
    print_paths(out.path(f::parent));
}

}  // namespace fwd
