// Translates punt reasons and LPTS flows.
#include "tables/counters.h"
#include "tables/punt/logical.h"
#include "tables/punt/tables.h"
#include "tables/translate/frame.h"

namespace fwd {
namespace {

punt_dest_info_st destination_of(const punt_dest_info_log_st& in) {
    using f = punt_dest_info_st;
    punt_dest_info_st out{};
    out.copy(in, f::to_fabric);
    if (in[punt_dest_info_log_st::node_type] <= HVX_PUNT_DEST_NODE_RP_STANDBY) out.copy(in, f::node_type);
    if (out[f::to_fabric]) return out.copy(in, f::fabric::is_multicast, f::fabric::fgid_or_sfp);
    return out.copy(in, f::ce::rack, f::ce::slot, f::ce::instance, f::ce::vlan_id);
}

trans_layer_rc hvx_xlate_lpts_hash_rslt(const lpts_result_log_t& in, lpts_hash_result_t& out,
                                        handle_resolver resolve) {
    using from = punt_reason_entry_log_st;
    using f = punt_reason_entry_st;
    if (in[from::dest_count] > f::dest_nodes.count || in[from::sid] > LOGICAL_STREAM_ID_INVALID)
        return Not_OK;

    out.copy(in, f::check_ttl, f::is_vital, f::is_dynamic_policer, f::is_dynamic_stats, f::dest_count,
             f::dmac_lsb, f::npu_id, f::zero_policer, f::lpts_action, f::flow_type, f::lpts_listener_tag,
             f::min_ttl_allowed, f::ip_tos, f::policer_index);
    out.set(f::stream_id, hvx_get_physical_stream_id(in[from::sid]));
    out.set(f::stats_index, in[from::is_dynamic_stats]
                                ? resolve(DYN_STATS_STR, in[from::stats_ptr])
                                : static_cast<u32>(punt_counter(in[from::punt_reason])));
    for (unsigned i = 0; i < in[from::dest_count]; i++)
        out.set(f::dest_nodes[i], destination_of(in[from::dest_nodes[i]]));
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_punt_reason_rslt(const punt_reason_entry_log_st& in, punt_reason_entry_st& out,
                                          handle_resolver resolve) {
    out.set(punt_reason_entry_st::coherency_always_1, 1);
    return hvx_xlate_lpts_hash_rslt(in, out, resolve);
}

trans_layer_rc hvx_xlate_lpts_hash_key(const lpts_key_log_t& in, lpts_hash_key_t& out) {
    const lpts_hash_key_params_t& flow = in.ref(lpts_key_log_t::params);
    const auto family = flow[lpts_hash_key_params_t::l3protocol];
    if (family < LPTS_L3PROTO_IPV4 || family > LPTS_L3PROTO_CLNS) return Not_OK;
    if (flow[lpts_hash_key_params_t::hash_afi] > LPTS_HASH_TABLE_TYPE_BFD) return Not_OK;
    out = lpts_form_hash_key_from_params(hashing_ways_compute(flow), flow);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_lpts_key_sel_rslt(const lpts_hash_key_select_log_t& in,
                                           lpts_hash_key_select_t& out) {
    using f = lpts_hash_key_select_t;
    out.set(f::next_sel_node, in[lpts_hash_key_select_log_t::index_next_node])
        .copy(in, f::fields_mask, f::app_count);
    return OK_pushHW;
}

constexpr dispatch_row rows[] = {
    dispatch<punt_tables, PUNT_REASON_STR, hvx_short_key_xlate<u8, u32>, hvx_xlate_punt_reason_rslt>,
    dispatch<punt_tables, LPTS_HASH_STR, hvx_xlate_lpts_hash_key, hvx_xlate_lpts_hash_rslt>,
    dispatch<punt_tables, LPTS_KEY_SEL_STR, hvx_int_key_xlate, hvx_xlate_lpts_key_sel_rslt>,
};

}  // namespace

dispatch_rows punt_rows() { return rows; }

}  // namespace fwd
