// Punt reasons and LPTS flows as the control plane sends them.
#pragma once

#include "tables/common.h"
#include "tables/punt/lpts_key.h"

namespace fwd {

struct punt_dest_info_log_st : record<punt_dest_info_log_st, 13> {
    FIELD(to_fabric, 0, 0, 1);
    FIELD(node_type, 1, 0, 32);  // numbered as hvx_punt_dest_node
    // On the control Ethernet:
    FIELD(rack, 5, 0, 8);
    FIELD(slot, 6, 0, 8);
    FIELD(instance, 7, 0, 8);
    FIELD(vlan_id, 9, 0, 16);
    // Over the fabric:
    FIELD(is_multicast, 5, 0, 1);
    FIELD(fgid_or_sfp, 9, 0, 32);
};

// The control plane numbers its streams without the gaps of the physical numbering.
enum hvx_logical_stream_id : u32 { LOGICAL_STREAM_ID_INVALID = 71 };

constexpr u8 hvx_get_physical_stream_id(u32 sid) {
    if (sid < 16) return sid;
    if (sid < 22) return sid + 16;
    return sid < LOGICAL_STREAM_ID_INVALID ? sid + 18 : 255;
}

struct punt_reason_entry_log_st : record<punt_reason_entry_log_st, 110> {
    FIELD(is_dynamic_stats, 0, 0, 1);
    FIELD(is_dynamic_policer, 0, 1, 1);
    FIELD(is_vital, 0, 4, 1);
    FIELD(check_ttl, 0, 14, 1);
    FIELD(zero_policer, 0, 18, 1);
    FIELD(sid, 4, 0, 32);
    NESTED(hvx_lptr_t, stats_ptr, 8);
    FIELD(punt_reason, 24, 0, 32);
    FIELD(policer_index, 28, 0, 32);
    FIELD(npu_id, 44, 0, 8);
    FIELD(dmac_lsb, 45, 0, 8);
    FIELD(min_ttl_allowed, 46, 0, 8);
    FIELD(lpts_action, 47, 0, 8);
    FIELD(lpts_listener_tag, 48, 0, 8);
    FIELD(flow_type, 49, 0, 8);
    FIELD(ip_tos, 51, 0, 8);
    FIELD(dest_count, 57, 0, 8);
    ARRAY_OF(punt_dest_info_log_st, dest_nodes, 58, 4);
};

// The last two bytes are a mask of the fields given; the translation works that out for itself.
struct lpts_key_log_t : record<lpts_key_log_t, 66> {
    NESTED(lpts_hash_key_params_t, params, 0);
};

using lpts_result_log_t = punt_reason_entry_log_st;

struct lpts_hash_key_select_log_t : record<lpts_hash_key_select_log_t, 20> {
    FIELD(index_next_node, 8, 0, 32);
    FIELD(fields_mask, 12, 0, 32);
    FIELD(app_count, 16, 0, 32);
};

template <>
struct logical_table<HVY_TID_PUNT_REASON> {
    using key = u8;
    using result = punt_reason_entry_log_st;
};
template <>
struct logical_table<HVY_TID_LPTS_HASH> {
    using key = lpts_key_log_t;
    using result = lpts_result_log_t;
};
template <>
struct logical_table<HVY_TID_LPTS_KEY_SEL> {
    using key = u32;
    using result = lpts_hash_key_select_log_t;
};

}  // namespace fwd
