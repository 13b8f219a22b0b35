// The QoS state that an IP packet starts with, and how it follows a change of the packet's marking.
#pragma once

#include <bit>

#include "npu/env_view.h"
#include "wire/ethernet.h"

namespace fwd {

constexpr u8 ip_precedence(u8 traffic_class) { return traffic_class >> 5; }
constexpr u8 with_precedence(u8 traffic_class, u8 precedence) {
    return precedence << 5 | (traffic_class & 0x1f);
}
constexpr u8 with_dscp(u8 traffic_class, u8 dscp) { return dscp << 2 | (traffic_class & 3); }

// Only a provider's tag on the received frame says that it is eligible for dropping.
FWD_INLINE bool received_drop_eligible(env_view env) {
    const auto& outer = header_at<vlan_tag_st>(env->pkt_start + ether_type_offset);
    return outer.tpid == be16(ETHERTYPE_DOT1AD) && outer.drop_eligible();
}

FWD_INLINE internal_qos_info_st initial_internal_qos(u8 traffic_class, bool drop_eligible) {
    const u8 precedence = ip_precedence(traffic_class);
    return {.fab_cos = default_fab_cos,
            .tunnel_marking = traffic_class,
            .info16 = {.qos_exp = precedence, .qos_de = drop_eligible, .qos_cos = precedence}};
}

FWD_INLINE void init_internal_qos_ing(env_t env, u8 traffic_class) {
    env->internal_qos_info = initial_internal_qos(traffic_class, received_drop_eligible(env));
    env->tunnel_marking_performed = false;
}

FWD_INLINE void init_internal_qos_mpls_ing(env_t env, u8 exp) {
    env->internal_qos_info = {
        .fab_cos = default_fab_cos,
        .info16 = {.qos_exp = exp, .qos_de = received_drop_eligible(env), .qos_cos = exp}};
}

// A frame takes its class from its outer tag. The state is stored whole, so that a read of a part of it
// that follows takes its value from the one store (of the parts' several, it would wait for them all); and
// chosen as a word, so that the untagged frame's fields are constants of it, which the compiler does not
// take from a stack slot that it knows to hold the same value.
FWD_INLINE void init_internal_qos_l2_ing(env_t env, bool tagged) {
    u32 word = std::bit_cast<u32>(internal_qos_info_st{.fab_cos = default_fab_cos});
    if (tagged) {
        const auto& outer = header_at<vlan_tag_st>(env->pkt_start + ether_type_offset);
        const u8 priority = outer.priority();
        // Only a provider's tag says that the frame is eligible for dropping; both tests without a branch
        // between them, so that the bit is a value of its own.
        const u16 drop_eligible = u16{outer.tpid == be16(ETHERTYPE_DOT1AD)} & u16{outer.drop_eligible()};
        word = std::bit_cast<u32>(internal_qos_info_st{
            .fab_cos = default_fab_cos,
            .info16 = {.qos_exp = priority, .qos_de = drop_eligible, .qos_cos = priority}});
    }
    env->internal_qos_info = std::bit_cast<internal_qos_info_st>(word);
}

// For a packet that an earlier pass may have marked: those marks stand.
inline void take_priority_unless_marked(internal_qos_info_st& qos, u8 priority) {
    if (!qos.cos_mark) qos.info16.qos_cos = priority;
    if (!qos.exp_i_mark) qos.info16.qos_exp = priority;
}

inline void init_internal_qos_ing_from_bvi(env_t env, u8 traffic_class) {
    take_priority_unless_marked(env->internal_qos_info, ip_precedence(traffic_class));
    env->internal_qos_info.tunnel_marking = traffic_class;
    env->tunnel_marking_performed = false;
}

template <class Header>
void qos_update_tos_ing(env_t env, Header& ip, u8 traffic_class) {
    internal_qos_info_st& qos = env->internal_qos_info;
    if (env->flags2.is_l3mcast && !env->tunnel_marking_performed) qos.tunnel_marking = traffic_class;
    if (traffic_class != ip.traffic_class()) ip.set_traffic_class(traffic_class);
    // Both fields in one store: a field's own store and the other's read of the same word would keep
    // the read waiting until the store is done.
    qos_info16_st info = qos.info16;
    info.qos_cos = ip_precedence(traffic_class);
    if (!qos.exp_i_mark) info.qos_exp = ip_precedence(traffic_class);
    qos.info16 = info;
}

}  // namespace fwd
