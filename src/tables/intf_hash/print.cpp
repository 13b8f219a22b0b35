// What a QoS policy, an access list or a video monitor owns on an interface.
#include "tables/intf_hash/physical.h"
#include "tables/print/printers.h"

namespace fwd {

namespace {

void print_wred_offsets(const lines<qos_intf_fields_st>& out, auto word, auto offsets) {
    out(word);
    out.text.print("{:35}= ", " ");
    for (unsigned i = offsets.count; i--;) out.text.print(" {}", out[offsets[i]]);
    out.text.write("\n");
}

void snprintf__QOS_INTF_STR(const lines<qos_intf_fields_st>& result) {
    using f = qos_intf_fields_st;
    using v = f::wred_offset_array;
    const auto out = result.heading(spaced_result_heading);
    out(f::q_action_valid, f::turbo, f::l1_oh_neg, f::match, f::queue_stats_offset, f::c_stat, f::p_stat);
    out.number("val", static_cast<i8>(out[f::l1_oh_size]));
    out(f::c_tb, f::p_tb, f::gp_tb, f::queue_en, f::profile_table_ptr);
    out.text.print("queue_id {}\n", out[f::queue_id]);
    out(f::wred_offset_ptr::offset_table_ptr);
    print_wred_offsets(out, v::offset_array_0, v::other_offsets);
    print_wred_offsets(out, v::offset_array_1, v::exp_offsets);
}

constexpr printer_row rows[] = {
    PRINTER(QOS_INTF_STR),
    INDENTED_FIELDS(ACL_INTF_STR, spaced_result_heading, f::stats_id, f::valid, f::rsvd, f::match, f::sp5,
                    f::sp6, f::sp7, f::ace_priority, f::spare2),
    INDENTED_FIELDS(VIDMON_INTF_STR, spaced_result_heading, f::is_flow_result, f::is_tcam_result,
                    f::is_stats_hash, f::match, f::valid, f::bundle_ulid, f::intf_ace_stats_ptr,
                    f::compensation, f::learn_limit_cnt_index),
};

}  // namespace

constinit const printer_list intf_hash_printers = rows;

}  // namespace fwd
