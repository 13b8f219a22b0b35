// What becomes of a punted packet: its policer, counters, stream and destinations. The entry of a punt
// reason and the result of an LPTS flow have this one layout.
#pragma once

#include "tables/table.h"

namespace fwd {

enum hvx_punt_dest_node : u8 {
    HVX_PUNT_DEST_NODE_INVALID,
    HVX_PUNT_DEST_NODE_LC_ACTIVE,
    HVX_PUNT_DEST_NODE_LC_ACTIVE_ALT,
    HVX_PUNT_DEST_NODE_LC_STANDBY,
    HVX_PUNT_DEST_NODE_RP_ACTIVE,
    HVX_PUNT_DEST_NODE_RP_STANDBY,
};

struct punt_dest_info_st : record<punt_dest_info_st, 4> {
    FIELD_AS(hvx_punt_dest_node, node_type, 0, 28, 3);
    FIELD(to_fabric, 0, 31, 1);
    struct ce {  // a node on the control Ethernet
        FIELD(vlan_id, 0, 0, 12);
        FIELD(instance, 0, 12, 5);
        FIELD(slot, 0, 17, 5);
        FIELD(rack, 0, 22, 4);
    };
    struct fabric {
        FIELD(fgid_or_sfp, 0, 0, 24);
        FIELD(is_multicast, 0, 24, 1);
    };
};

// Values of `lpts_action`; a flow with any other is simply punted.
enum lpts_action_e : u8 { LPTS_ACTION_DROP = 0, LPTS_ACTION_LOCAL = 2 };

struct punt_reason_entry_st : record<punt_reason_entry_st, 32> {
    FIELD(coherency_always_1, 0, 0, 1);
    FIELD(check_ttl, 0, 1, 1);
    FIELD(is_vital, 0, 2, 1);
    FIELD(is_dynamic_policer, 0, 3, 1);
    FIELD(is_dynamic_stats, 0, 4, 1);
    FIELD(dest_count, 0, 5, 3);
    FIELD(stream_id, 1, 0, 8);
    FIELD(dmac_lsb, 2, 0, 8);
    FIELD(npu_id, 3, 0, 8);
    FIELD(zero_policer, 4, 5, 1);
    FIELD(lpts_action, 4, 6, 2);
    FIELD(flow_type, 5, 0, 8);
    FIELD(lpts_listener_tag, 6, 0, 8);
    FIELD(min_ttl_allowed, 7, 0, 8);
    FIELD(stats_index, 8, 0, 32);
    FIELD(ip_tos, 12, 0, 8);
    FIELD(policer_index, 13, 0, 24);
    ARRAY_OF(punt_dest_info_st, dest_nodes, 16, 4);
};

template <>
struct table<PUNT_REASON_STR> {
    using entry = punt_reason_entry_st;
};

}  // namespace fwd
