// Policing: a class's own policer, then its parent's, then the one above that.
#include "dplane/qos/actions.h"
#include "npu/policer.h"

namespace fwd {

namespace {

using result_f = qos_fields_str;
using entry_f = qos_intf_fields_st;

// A level's counters are one for each colour, and this one for what it passed and the level above dropped.
constexpr u32 dropped_above = POLICE_VIOLATE + 1;

FWD_COLD packet_disposed policer_drop(const qos_packet& packet) {
    using enum counter;
    const bool in = packet.is_ingress();
    return drop_packet(packet.env,
                       packet.is_mpls()   ? (in ? mpls_ingress_qos_policer : mpls_egress_qos_policer)
                       : packet.is_ipv6() ? (in ? ipv6_ingress_qos_policer : ipv6_egress_qos_policer)
                                          : (in ? ipv4_ingress_qos_policer : ipv4_egress_qos_policer));
}

// With the class's correction for what the line adds or saves, which never earns a packet tokens.
FWD_INLINE u32 charge_of(const qos_packet& packet, qos_class of) {
    if (of.result[result_f::police_pps]) return police_one_packet;
    // The size is read as a signed byte, and `l1_oh_neg` turns its sign round: with a size of 20,
    // a packet of 64 bytes is charged 84, or 44 with the flag set. The sum is signed so that a
    // short packet with a larger saving ends at 0 and not at a huge unsigned charge.
    const i32 overhead = i8(of.entry[entry_f::l1_oh_size]);
    return std::max(i32(packet.length()) + (of.entry[entry_f::l1_oh_neg] ? -overhead : overhead), 0);
}

FWD_INLINE bool drops(color_action_st actions, policer_result_e colour) {
    using f = color_action_st;
    return (colour == POLICE_CONFORM  ? actions[f::conform]
            : colour == POLICE_EXCEED ? actions[f::exceed]
                                      : actions[f::violate]) == f::drop;
}

FWD_INLINE bool drops_some(color_action_st actions) {
    return drops(actions, POLICE_CONFORM) || drops(actions, POLICE_EXCEED) || drops(actions, POLICE_VIOLATE);
}

FWD_INLINE void mark(const qos_packet& packet, class_st level, policer_result_e colour) {
    using f = class_st;
    qos_mark(packet, level[f::mark_actions],
             colour == POLICE_CONFORM  ? level[f::mark_conform]
             : colour == POLICE_EXCEED ? level[f::mark_exceed]
                                       : level[f::mark_violate]);
}

// A conform-aware level must pass what the level below has found conforming.
feature_rc_e police_above(const qos_packet& packet, qos_class of, u32 charge, policer_result_e colour) {
    const auto& [result, entry] = of;
    // `colour` is captured by reference, so a call sees the latest verdict: the parent meters by
    // the class's colour, the grandparent by the parent's where that level policed and by the
    // class's where it did not.
    const auto meter = [&](u32 policer, bool conform_aware) {
        return police_lookup<DYN_POLICER_STR>(packet.env, charge, policer,
                                              conform_aware && colour == POLICE_CONFORM);
    };

    if (result[result_f::p_police]) {
        colour = meter(entry[entry_f::p_tb], result[result_f::child_conform_aware]);
        packet.count(entry[entry_f::p_stat] + colour);
        if (drops(result[result_f::parent_color_action], colour)) {
            // The class has already counted this packet under its own colour, so its loss here
            // goes into a further counter behind those. A drop by the parent's conform action is
            // not entered there.
            if (colour != POLICE_CONFORM && result[result_f::child_conform_aware])
                packet.count(entry[entry_f::c_stat] + dropped_above);
            return policer_drop(packet);
        }
        mark(packet, result[result_f::parent], colour);
    }
    if (!result[result_f::gp_police]) return FEATURE_RC_SUCCESS;

    // This level has no colour actions and sets no marks: exceeding is dropped just like
    // violating.
    if (meter(entry[entry_f::gp_tb], result[result_f::parent_conform_aware]) != POLICE_CONFORM) {
        packet.count(entry[entry_f::p_stat] + dropped_above);
        return policer_drop(packet);
    }
    // A parent without a policer has counted nothing so far, so what passed is entered in the
    // first of its counters. This waits for the grandparent's verdict, or a dropped packet would
    // be counted twice.
    if (!result[result_f::p_police]) packet.count(entry[entry_f::p_stat]);
    return FEATURE_RC_SUCCESS;
}

}  // namespace

// A grandparent drops whatever it does not find conforming.
bool qos_class_may_drop(const qos_fields_str& result) {
    if (result[result_f::c_police] && drops_some(result[result_f::child_color_action])) return true;
    // The same gate as in `qos_police_actions`: without `hierarchical_policer` the upper levels
    // are not metered, whatever their flags say. The two conditions must stay alike for this
    // answer to hold.
    return result[result_f::hierarchical_policer] &&
           ((result[result_f::p_police] && drops_some(result[result_f::parent_color_action])) ||
            result[result_f::gp_police]);
}

feature_rc_e qos_police_actions(const qos_packet& packet, qos_class of) {
    const u32 charge = charge_of(packet, of);
    const bool policed = of.result[result_f::c_police];
    // An unpoliced class takes the conforming colour, which then decides its counter, its mark
    // under `c_mark` and what a conform-aware parent is told.
    const policer_result_e colour =
        policed ? police_lookup<DYN_POLICER_STR>(packet.env, charge, of.entry[entry_f::c_tb])
                : POLICE_CONFORM;
    // Counted before the drop is decided, so a colour's counter includes the packets dropped for
    // it.
    packet.count(of.entry[entry_f::c_stat] + colour);
    if (policed && drops(of.result[result_f::child_color_action], colour)) return policer_drop(packet);
    if (policed || of.result[result_f::c_mark]) mark(packet, of.result[result_f::child], colour);
    return of.result[result_f::hierarchical_policer] ? police_above(packet, of, charge, colour)
                                                     : FEATURE_RC_SUCCESS;
}

}  // namespace fwd
