// Translates the hash entries that are keyed by an interface.
#include "tables/intf_hash/logical.h"
#include "tables/intf_hash/physical.h"
#include "tables/intf_hash/tables.h"
#include "tables/translate/frame.h"
#include "tables/uidb/logical.h"
#include "tables/uidb/physical.h"

namespace fwd {
namespace {

using qos_log = hvx_qos_hash_result_log_st;

trans_layer_rc hvx_xlate_qos_intf_key(const hvx_qos_hash_key_log_st& in, h_qos_vek_hash_key_st& out) {
    using f = h_qos_vek_hash_key_st;
    out.copy(in, f::class_id, f::uidb_index, f::ctrl_ingress, f::ctrl_egress, f::np_port);
    out.set(f::sat_icl_bundle_port, in[hvx_qos_hash_key_log_st::hw_np_port]);
    return OK_pushHW;
}

void set_wred(const qos_log& in, qos_intf_fields_st& out, handle_resolver resolve) {
    using f = qos_intf_fields_st;
    out.set(f::profile_table_ptr, resolve(WRED_PROFILE_STR, in[qos_log::wred_profile_table_ptr]));
    if (in[qos_log::wred_dscp]) {
        out.set(f::wred_offset_ptr::offset_table_ptr,
                resolve(WRED_OFFSET_STR, in[qos_log::dscp_exp_offset_table_ptr]));
        return;
    }
    for (unsigned i = 0; i < qos_log::exp_offsets.count; i++) {
        out.set(f::wred_offset_array::other_offsets[i], in[qos_log::other_offsets[i]]);
        out.set(f::wred_offset_array::exp_offsets[i], in[qos_log::exp_offsets[i]]);
    }
}

trans_layer_rc hvx_xlate_qos_intf_rslt(const qos_log& in, qos_intf_fields_st& out, handle_resolver resolve) {
    using f = qos_intf_fields_st;
    out.set(f::match, 1).set(f::queue_id, in[qos_log::fid0]);
    out.copy(in, f::queue_en, f::priority_en, f::turbo, f::q_action_valid, f::dp_config, f::l1_oh_neg,
             f::l1_oh_size);

    // The queue's counters follow those of the policer's three colours, if there is a policer.
    const bool policed = in[qos_log::token_bucket] != hvx_lptr_t{};
    out.set(f::queue_stats_offset, policed ? 4 : 1);
    out.set(f::c_stat, resolve(DYN_STATS_STR, in[qos_log::stats_id]));
    out.set(f::p_stat, resolve(DYN_STATS_STR, in[qos_log::parent_stats_id]));
    out.set(f::c_tb, resolve(DYN_POLICER_STR, in[qos_log::token_bucket]));
    out.set(f::p_tb, resolve(DYN_POLICER_STR, in[qos_log::parent_token_bucket]));
    out.set(f::gp_tb, resolve(in[qos_log::dp_config] ? DYN_STATS_STR : DYN_POLICER_STR,
                              in[qos_log::grand_parent_token_bucket]));
    set_wred(in, out, resolve);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_acl_intf_key(const acl_intf_key_log_st& in, acl_intf_hash_key_st& out) {
    using f = acl_intf_hash_key_st;
    out.copy(in, f::acl_id, f::uidb_index, f::ace_id);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_acl_intf_rslt(const acl_intf_log_st& in, acl_intf_str& out,
                                       handle_resolver resolve) {
    using f = acl_intf_str;
    out.set(f::valid, 1).set(f::match, 1).copy(in, f::ace_priority);
    out.set(f::stats_id, resolve(DYN_STATS_STR, in[acl_intf_log_st::intf_ace_stats_ptr]));
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_vidmon_intf_key(const vidmon_intf_key_log_st& in, vidmon_intf_hash_key& out) {
    using f = vidmon_intf_hash_key;
    out.copy(in, f::class_id, f::uidb_index, f::ctrl_ingress, f::ctrl_egress, f::np_port);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_vidmon_intf_rslt(const vidmon_intf_log_st& in, vidmon_intf_str& out,
                                          handle_resolver resolve) {
    using f = vidmon_intf_str;
    out.set(f::valid, 1).set(f::match, 1).set(f::is_stats_hash, 1);
    out.copy(in, f::bundle_ulid, f::compensation, f::learn_limit_cnt_index);
    out.set(f::intf_ace_stats_ptr, resolve(DYN_STATS_STR, in[vidmon_intf_log_st::intf_ace_stats_ptr]));
    return OK_pushHW;
}

constexpr dispatch_row rows[] = {
    dispatch<intf_hash_tables, QOS_INTF_STR, hvx_xlate_qos_intf_key, hvx_xlate_qos_intf_rslt>,
    dispatch<intf_hash_tables, ACL_INTF_STR, hvx_xlate_acl_intf_key, hvx_xlate_acl_intf_rslt>,
    dispatch<intf_hash_tables, VIDMON_INTF_STR, hvx_xlate_vidmon_intf_key, hvx_xlate_vidmon_intf_rslt>,
};

}  // namespace

dispatch_rows intf_hash_rows() { return rows; }

}  // namespace fwd
