// QoS: a packet's class under its interface's policy counts, polices and marks it, and at egress gives it
// its queue and may drop it early. A packet without a class is left alone. The stages are those of
// classify/step.h.
#pragma once

#include "npu/env_view.h"
#include "npu/family.h"
#include "tables/intf_hash/physical.h"

namespace fwd {

// Whatever is not IPv6 counts as IPv4.
FWD_INLINE void qos_part_2(env_t env, bufhdr_l3_type_e l3_type) {
    if (env->classify.qos.match) return;
    env->flags.qos_lookup_miss = true;
    count(env, l3_type == bufhdr_l3_type_ipv6_e ? counter::ipv6_qos_tcam_lookup_miss
                                                : counter::ipv4_qos_tcam_lookup_miss);
}

// ---- Into a Layer 3 interface. The frame starts at `pkt_start`, with a header of `l2_hdr_len` bytes.

template <class Family>
void ip_ing_qos_part_1(env_t env);
// The same by the interface's `policy`.
template <class Family>
void ip_ing_qos_search(env_t env, qos_info_st policy);
// The line of `policy` that the IPv4 packet `ip` matches there, 0 if none, kept nowhere: the packet as it
// arrived, behind a frame's header of `l2_length` bytes, with the internal marks `internal`.
u32 ipv4_ing_qos_match(env_view env, qos_info_st policy, const ipv4_hdr_st& ip, u32 l2_length,
                       qos_info16_st internal);
void mpls_ing_qos_part_1(env_t env, mpls_hdr_st top);

void l3_ing_qos_part_3(env_t env, bool is_bvi = false);
// The same for a routed interface `in`, not a bridge's.
void l3_ing_qos_part_3(env_t env, const uidb_ing_st& in);

// The marks of a labelled packet also depend on `label_leaf` and `mpls_to_ip`.
feature_rc_e l3_ing_qos_parts_4_5(env_t env, bufhdr_l3_type_e l3_type, u8* l3_hdr);

// The same in two halves, for a way that must know before it acts whether the class can drop the packet.
// What parts 3 to 5 find of the class of the line `match` on the routed interface `in`, kept nowhere: the
// class's entry there, null where parts 4 and 5 would do nothing (a packet for the router, a class that
// has no entry here); and whether its policers drop a packet of some colour.
struct qos_ing_class {
    const qos_intf_fields_st* entry;
    bool may_drop;
};
qos_ing_class l3_ing_qos_class(env_view env, u32 match, const uidb_ing_st& in);
// And the actions of that entry.
feature_rc_e l3_ing_qos_class_actions(env_t env, bufhdr_l3_type_e l3_type, u8* l3_hdr, u32 match,
                                      const qos_intf_fields_st& entry);

// ---- Out of one. The packet is at `network_start`; its port is read, and `l2_frame_len` final.

template <class Family>
void ip_egr_qos_part_1(env_t env);
void l3_egr_qos_part_3(env_t env);
feature_rc_e l3_egr_qos_parts_4_5(env_t env, bufhdr_l3_type_e l3_type);

// All stages.
feature_rc_e mpls_egr_qos(env_t env);

// ---- On a Layer 2 interface. The frame starts at `pkt_start` at ingress and at `l2_start` at egress, with
// a header of `l2_hdr_len` bytes; what it carries is at `network_start`. The class is that of the frame
// before its tags are changed, and the marks go on the frame after that.

void l2_ing_qos_part_1(env_t env, bufhdr_l3_type_e l3_type);
feature_rc_e l2_ing_qos_part_234(env_t env, bufhdr_l3_type_e l3_type);  // and the fifth

void l2_egr_qos_part_1(env_t env, bufhdr_l3_type_e l3_type);
feature_rc_e l2_egr_qos_part_234(env_t env, bufhdr_l3_type_e l3_type);

}  // namespace fwd
