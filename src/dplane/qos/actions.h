// The actions of a QoS class, and the packet as they see it.
#pragma once

#include "dplane/line.h"
#include "npu/family.h"
#include "tables/intf_hash/physical.h"
#include "tables/qos/physical.h"

namespace fwd {

struct qos_packet {
    env_t env;
    u8* l3_hdr;  // wholly there, unless the type is other
    stage direction;
    bufhdr_l3_type_e l3_type;
    bool l2qos;  // on a Layer 2 interface: the frame keeps its own tags, and marks go into them

    bool is_ingress() const { return direction == stage::ing; }
    bool is_ipv6() const { return l3_type == bufhdr_l3_type_ipv6_e; }
    bool is_mpls() const { return l3_type == bufhdr_l3_type_mpls_e; }

    // What counters and policers are charged.
    u32 length() const { return (is_ingress() ? env->curr_pkt_len : env->l2_frame_len) + fcs_length; }
    void count(u32 stats_ptr) const { count_pair(env, stats_ptr, length()); }

    // Those of the frame, outermost first; none without `l2qos`.
    std::span<vlan_tag_st> tags() const;
};

// A class: what it does, and with what on this interface.
struct qos_class {
    const qos_fields_str& result;
    const qos_intf_fields_st& entry;
};

// Applies the marks that one level of a class has for one colour.
void qos_mark(const qos_packet& packet, mark_actions_st actions, mark_fields_st values);

// Meters the packet at up to three levels, each of which counts it and may mark or drop it.
feature_rc_e qos_police_actions(const qos_packet& packet, qos_class of);
// Whether some level of `result` drops a packet of some colour; if not, the class never drops one.
bool qos_class_may_drop(const qos_fields_str& result);

// Drops the packet the more likely, the longer its queue has been on average.
feature_rc_e egr_qos_wred_actions(const qos_packet& packet, qos_class of);

}  // namespace fwd
