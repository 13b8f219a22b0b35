// The results of the classifiers, as table entries and as the results of TCAM lines, and what a class or
// a rule owns on an interface.
#include "tables/acl/physical.h"
#include "tables/intf_hash/physical.h"
#include "tables/monitor/physical.h"
#include "tables/pbr/physical.h"
#include "tables/print/print.h"
#include "tables/print/printers.h"
#include "tables/qos/physical.h"
#include "tables/tcam_ids.h"

namespace fwd {

namespace {

// Prints what the classifiers return, in two forms: as entries of a table, reached through the
// rows at the end, and as results of TCAM lines, reached through snprintf_tcam_result. ACL and QoS
// results have a function for each form, since labels, order or number format differ between them.
// A PBR result carries a list of actions of varying length, which is walked within the bounds of
// the data.
void print_acl_rule(const lines<acl_str>& out) {
    using f = acl_str;
    out(f::get_acl_intf, f::match, f::valid, f::abf_set_vrf, f::def_rte_chk, f::nexthop_enable, f::deny,
        f::icmp_punt, f::log_punt, f::per_ace_stats, f::span_capture, f::vrf_id, f::acl_id, f::stats_ace_id);
}

void snprintf__ACL_STR(const lines<acl_str>& out) {
    out(acl_str::rsvd);
    print_acl_rule(out);
    // Here the IPv4 next hop is written in dotted form; the result of a TCAM line shows it as a
    // plain field.
    out(dotted{acl_str::ipv4_abf_nexthop_addr}, acl_str::ipv6_abf_nexthop_addr);
}

void print_acl_result(const lines<acl_str>& out) {
    print_acl_rule(out);
    out(acl_str::ipv4_abf_nexthop_addr, acl_str::ipv6_abf_nexthop_addr);
}

// The child or the parent of a QoS class.
void print_qos_level(const text_lines& out, const std::string& level, color_aware_st cfg,
                     color_action_st action, class_st marks) {
    using c = color_aware_st;
    using a = color_action_st;
    using m = mark_actions_st;
    lines<c>(out.text, cfg)(c::color_aware_type, c::exceed_color_enable, c::conform_color, c::exceed_color);
    // The level goes in front of each label, giving child_ca or parent_ca, so that the two levels
    // can be told apart in the text.
    lines<a>(out.text, action, level + "_ca: ")(a::conform, a::exceed, a::violate, a::color_aware_policer);
    lines<m>(out.text, marks[class_st::mark_actions], level + "_action: ")(m::value, m::field1, m::field2);
    const auto print_color = [&](const char* color, mark_fields_st fields) {
        // The slash reaches into a nested field: the first mark field gives its mark and the
        // second its value.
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
    // The reverse of the order that print_qos_level uses for the same four fields.
    out(f::color_aware_policer, f::violate, f::exceed, f::conform);
}

void print_paths(const lines<color_aware_st>& out) {
    using f = color_aware_st;
    out(f::exceed_color, f::conform_color, f::exceed_color_enable, f::color_aware_type);
}

void print_paths(const lines<class_st>& out) {
    using f = class_st;
    out.path(f::mark_actions)(mark_actions_st::field1, mark_actions_st::field2);
    // Unlike print_color, this prints both mark and value for each of the two fields of a colour.
    for (const auto& color :
         {out.path(f::mark_conform), out.path(f::mark_exceed), out.path(f::mark_violate)}) {
        color.path(mark_fields_st::field1)(mark_field_st::mark, mark_field_st::value);
        color.path(mark_fields_st::field2)(mark_field_st::mark, mark_field_st::value);
    }
}

void print_qos_result(const lines<qos_fields_str>& out) {
    using f = qos_fields_str;
    out(f::wred_default, f::wred_dei, f::wred_dc, f::wred_prec, f::police_pps, f::c_police, f::p_police,
        f::gp_police, f::c_mark, f::p_mark, f::wred_cos, f::wred_exp, f::wred_dscp, f::child_conform_aware,
        f::child_exceed_aware, f::wred_en, f::ing_acos_egr_prio);
    print_paths(out.path(f::child_color_action));
    // class_id stands between the child's colour action and its colour-aware settings, so the
    // calls cannot be grouped by level without changing the text.
    out(f::class_id);
    print_paths(out.path(f::child_ca_cfg));
    print_paths(out.path(f::child));
    print_paths(out.path(f::parent_color_action));
    print_paths(out.path(f::parent_ca_cfg));
    print_paths(out.path(f::parent));
}

// Only next hops and service headers are shown.
void print_pbr_action(const lines<pbr_action_st>& action) {
    using f = pbr_action_st;
    const bool next_hop = action[f::cmd] == PBR_ACTION_NEXT_HOP;
    // Other commands leave no trace in the text, not even a heading.
    if (!next_hop && action[f::cmd] != PBR_ACTION_NSH) return;

    const auto out = action.heading(next_hop ? "NH ACTION:\n" : "NSH ENCAP:\n");
    out(f::cmd, f::set_id, f::extra_0, f::extra_1);
    if (!next_hop) {
        // The path id is three bytes in network order, read as a little-endian number. Bytes 00 01
        // 02 arrive as 0x020100, the swap gives 0x00010200, and the shift drops the empty low byte
        // to leave 0x000102, or 258.
        out.number(f::nsh::spi.name, byteswap(out[f::nsh::spi]) >> 8);
        out(f::nsh::si);
        // Kept in a local so that the pointer below has storage to walk through until the last of
        // the four words is printed.
        const auto context = out[f::nsh::mdata];
        const u8* word = context.data();
        for (const char* label : {"m1", "m2", "m3", "m4"}) {
            out.number(label, load_be<u32>(word));
            word += sizeof(u32);
        }
    } else if (out[f::set_nexthop::is_ipv6]) {
        out(as("next_hop", f::set_nexthop::next_hop_ipv6));
    } else {
        out(dotted{f::set_nexthop::next_hop});
    }
}

void print_pbr_result(const lines<pbr_str>& out) {
    using f = pbr_str;
    // Two fields go out under other labels: stats as id and class_id as value.
    out(f::valid, f::qos_action, f::more_tcam, f::more_hash, f::ipsec, f::dir, f::deny, f::hash_lkp, f::punt,
        f::derive_intf_stats, f::pbts, f::cnt, f::fwd_class_id, as("id", f::stats), as("value", f::class_id));

    // The actions follow one another without an index, so the start of each is known only from the
    // length of the one before.
    bytes_view rest = out.entry.ref(f::actions);
    for (unsigned i = 0; i < out[f::cnt]; ++i) {
        const auto action = pbr_action_st::from_bytes(rest);
        // A length of 0 would print the same action again until cnt runs out, and one beyond the
        // remaining bytes would make subspan overrun. Either ends the list before that action is
        // printed.
        if (action.length() == 0 || action.length() > rest.size()) break;
        print_pbr_action(out.of(action));
        rest = rest.subspan(action.length());
    }
}

void print_wred_offsets(const lines<qos_intf_fields_st>& out, auto word, auto offsets) {
    out(word);
    // An empty label of the usual width puts the single offsets under the value of the whole word.
    out.text.print("{:35}= ", " ");
    // Counts down, so the highest offset is printed first; with four offsets the order is 3, 2, 1,
    // 0. A count of 0 prints none.
    for (unsigned i = offsets.count; i--;) out.text.print(" {}", out[offsets[i]]);
    out.text.write("\n");
}

void snprintf__QOS_INTF_STR(const lines<qos_intf_fields_st>& result) {
    using f = qos_intf_fields_st;
    using v = f::wred_offset_array;
    const auto out = result.heading(spaced_result_heading);
    out(f::q_action_valid, f::turbo, f::l1_oh_neg, f::match, f::queue_stats_offset, f::c_stat, f::p_stat);
    // The overhead is signed: a stored 0xfc prints as -4, not 252.
    out.number("val", static_cast<i8>(out[f::l1_oh_size]));
    out(f::c_tb, f::p_tb, f::gp_tb, f::queue_en, f::profile_table_ptr);
    out.text.print("queue_id {}\n", out[f::queue_id]);
    out(f::wred_offset_ptr::offset_table_ptr);
    print_wred_offsets(out, v::offset_array_0, v::other_offsets);
    print_wred_offsets(out, v::offset_array_1, v::exp_offsets);
}

void snprintf__LI_MD_STR(const lines<li_md_st>& out) {
    using f = li_md_st;
    // The two IPv4 addresses are marked unswapped, unlike the other fields of this call.
    out(f::ccc_id, f::partial_checksum, f::tos, unswapped{f::src_ip}, unswapped{f::dest_ip}, f::dest_port);
    out.under("ipv6_dest_addr")(f::ipv6_dest_addr);
    out.under("ipv6_src_addr")(f::ipv6_src_addr);
}

constexpr printer_row rows[] = {
    PRINTER(ACL_STR),
    PRINTER(QOS_STR),
    PRINTER(QOS_INTF_STR),
    PRINTER(LI_MD_STR),
    FIELDS(LI_STR, f::tb_stats_id, f::flags_valid, f::flags_match, f::is_v6_encap, f::li_md_index,
           f::stats_ace_id),
    INDENTED_FIELDS(ACL_INTF_STR, spaced_result_heading, f::stats_id, f::valid, f::rsvd, f::match, f::sp5,
                    f::sp6, f::sp7, f::ace_priority, f::spare2),
    INDENTED_FIELDS(VIDMON_INTF_STR, spaced_result_heading, f::is_flow_result, f::is_tcam_result,
                    f::is_stats_hash, f::match, f::valid, f::bundle_ulid, f::intf_ace_stats_ptr,
                    f::compensation, f::learn_limit_cnt_index),
};

}  // namespace

constinit const printer_list classifier_printers = rows;

// Picks the printer by TCAM id and returns the length of the text. The protocol is ignored, as
// IPv4 and IPv6 ACLs have ids of their own and share one printer.
int snprintf_tcam_result(u32 tcam_id, u32 /* protocol */, std::span<char> buffer, bytes_view data) {
    entry_text text(buffer);
    switch (tcam_id) {
    case TCAM_ID_IPV4_ACL:
    case TCAM_ID_IPV6_ACL: print_acl_result({text, data}); break;
    case TCAM_ID_QOS: print_qos_result({text, data}); break;
    case TCAM_ID_PBR: print_pbr_result({text, data}); break;
    // An id without a printer adds nothing to the text.
    default: break;
    }
    return text.length();
}

}  // namespace fwd
