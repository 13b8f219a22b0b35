// Translates policers, the WRED tables and early fast discard.
#include "tables/policer/convert.h"
#include "tables/policer/wred.h"
#include "tables/policing/logical.h"
#include "tables/policing/tables.h"
#include "tables/translate/frame.h"

namespace fwd {
namespace {

// Turns the control plane's records for policers, WRED and early fast discard into physical
// entries. Each row of the dispatch table joins a physical table to one function for the key and
// one for the result. A result function fills the entry and returns OK_pushHW, or another code
// when the input cannot be used. Functions that store a reference to a policer also take a
// resolver, which turns the control plane's handle into the value for the entry.
trans_layer_rc hvx_xlate_dyn_policer_rslt(const log_qos_pol_cfg_params_st& in,
                                          policer_read_response_type_st& out) {
    return x86_pol_l2p(in, out);
}

// An extension is accepted with or without a usable policer.
trans_layer_rc hvx_xlate_qos_ext_str_rslt(const hvx_qos_ext_res_log_st& in,
                                          policer_read_response_type_st& out) {
    x86_pol_l2p(in, out);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_lut_policer_rslt(const hvx_lptr_t& policer_hdl, lut_policer_st& out,
                                          handle_resolver resolve) {
    // The handle is looked up in the dynamic policer table, so this entry depends on where that
    // policer lies.
    out.set(lut_policer_st::physical_ptr, resolve(DYN_POLICER_STR, policer_hdl));
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_wred_profile_rslt(const log_red_info_entry_type& in, red_info_entry_type& out) {
    using from = log_red_info_entry_type;
    using f = red_info_entry_type;
    // One comparison of the larger value covers both thresholds: 2097151 passes and 2097152 is
    // refused. The check stands before the copy, so a refused profile leaves the entry untouched.
    if (std::max(in[from::min_threshold], in[from::max_minus_min_threshold]) >= from::threshold_limit)
        return Not_OK;
    out.copy(in, f::min_threshold, f::first_segment, f::wred_index, f::segment_size,
             f::max_minus_min_threshold);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_wred_offset_rslt(const log_wred_offset_entry_st& in, wred_offset_entry_st& out) {
    // The DSCP offsets at byte 0 and the EXP offsets at byte 64 have the same places in both
    // records, so the bytes go over as a block. Moving either array in one record means moving it
    // in the other.
    out = wred_offset_entry_st::from_bytes(in.bytes);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_wred_curve_rslt(const u16& start_prob, red_curve_resp_type& out) {
    out.start_prob = start_prob;
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_flow_qos_rslt(const hvx_flow_qos_entry_log_st& in, flow_qos_hash_str& out,
                                       handle_resolver resolve) {
    const auto result = in[hvx_flow_qos_entry_log_st::res];
    // The flow's record holds just the 24-bit index, but the resolver takes a handle, so one is
    // built around the index first.
    const auto policer = hvx_lptr_t::of(result[hvx_flow_qos_hash_result_log_st::flow_pol_tb]);
    out.set(flow_qos_hash_str::flow_pol_tb, resolve(DYN_POLICER_STR, policer))
        .copy(result, flow_qos_hash_str::timestamp);
    return OK_pushHW;
}

// Static and dynamic policers share the result function and differ in the key, which is a plain
// number for the first and a handle for the second.
constexpr dispatch_row rows[] = {
    dispatch<policing_tables, STATIC_POLICER_STR, hvx_int_key_xlate, hvx_xlate_dyn_policer_rslt>,
    dispatch<policing_tables, DYN_POLICER_STR, hvx_handle_key_xlate, hvx_xlate_dyn_policer_rslt>,
    dispatch<policing_tables, QOS_EXT_STR, hvx_short_key_xlate<u16>, hvx_xlate_qos_ext_str_rslt>,
    dispatch<policing_tables, LUT_POLICER_STR, hvx_int_key_xlate, hvx_xlate_lut_policer_rslt>,
    dispatch<policing_tables, WRED_STR, hvx_short_key_xlate<u16, u32>, x86_wrc_l2p>,
    dispatch<policing_tables, WRED_PROFILE_STR, hvx_handle_key_xlate, hvx_xlate_wred_profile_rslt>,
    dispatch<policing_tables, WRED_OFFSET_STR, hvx_handle_key_xlate, hvx_xlate_wred_offset_rslt>,
    dispatch<policing_tables, WRED_CURVE_STR, hvx_short_key_xlate<u16, u32>, hvx_xlate_wred_curve_rslt>,
    dispatch<policing_tables, EFD_CONFIG_STR, hvx_int_key_xlate, hvx_copy_xlate<hvx_efd_config_st>>,
    dispatch<policing_tables, FLOW_QOS_HASH_STR, hvx_int_key_xlate, hvx_xlate_flow_qos_rslt>,
};

}  // namespace

dispatch_rows policing_rows() { return rows; }

}  // namespace fwd
