// The later stages of QoS: from a packet's class to that class's entry on the interface, and its actions.
#include "dplane/qos/actions.h"

#include "dplane/classify/step.h"
#include "dplane/qos/qos.h"

namespace fwd {

namespace {

using key_f = h_qos_vek_hash_key_st;
using result_f = qos_fields_str;
using entry_f = qos_intf_fields_st;

FWD_INLINE const qos_fields_str& qos_result(u32 match) { return tcam_result<QOS_STR>(match); }

FWD_INLINE const qos_fields_str& qos_result(env_t env) { return qos_result(env->classify.qos.match); }

// The key's class comes from the TCAM result of `match`, so the match must be in the step before
// this call. `finish_class_search` on the same step collects the answer.
FWD_INLINE void start_search(classification_st& step, key_f key) {
    start_class_search<QOS_INTF_STR>(step, key.copy(qos_result(step.match), key_f::class_id));
}

FWD_INLINE void start_search(env_t env, key_f key) { start_search(env->classify.qos, key); }

// Interfaces that inherit their parent's policy share its entries, which are filed under index 0.
FWD_INLINE key_f ing_class_key(env_view env, u16 port, bool inherit_qos_parent) {
    // For example, index 300 with `baf_port` 7 and `port_bits_sat` set gives a key of 300 and 7;
    // with the inherit bit it is 0 and 7, so the ports of a satellite are still told apart.
    return key_f{}
        .set(key_f::ctrl_ingress, 1)
        .set(key_f::uidb_index, inherit_qos_parent ? 0 : env->baf[baf_f::uidb_index])
        .set(key_f::sat_icl_bundle_port, env->baf[baf_f::port_bits_sat] ? env->baf[baf_f::baf_port] : 0)
        .set(key_f::np_port, port);
}

FWD_INLINE void ing_qos_part_3(env_t env, u16 port, bool inherit_qos_parent) {
    start_search(env, ing_class_key(env, port, inherit_qos_parent));
}

FWD_INLINE void egr_qos_part_3(env_t env, u16 uidb_index) {
    start_search(env, key_f{}
                          .set(key_f::ctrl_egress, 1)
                          .set(key_f::uidb_index, uidb_index)
                          .set(key_f::sat_icl_bundle_port,
                               env->flags.virtual_interface ? env->egr_port[egress_port_st::hw_np_port] : 0)
                          .set(key_f::np_port, env->egr_port_id));
}

FWD_INLINE feature_rc_e police_or_mark(const qos_packet& packet, qos_class of) {
    // The policers count the packet at each level themselves, so the class counter below is for a
    // class without any. With no meter there is one colour only, hence the conform values.
    if (any_set(of.result, result_f::c_police, result_f::p_police, result_f::gp_police))
        return qos_police_actions(packet, of);
    packet.count(of.entry[entry_f::c_stat]);
    if (any_set(of.result, result_f::c_mark, result_f::p_mark))
        qos_mark(packet, of.result[result_f::child / class_st::mark_actions],
                 of.result[result_f::child / class_st::mark_conform]);
    return FEATURE_RC_SUCCESS;
}

// A packet for the router has the punt policers instead, unless it only ends a tunnel here.
FWD_INLINE const entry_f* ing_class_entry(env_view env, const classification_st& step) {
    // Null means no class actions at all, and `ing_qos_parts_4_5` then reports success. `for_us`
    // must be settled before this is called.
    if (env->flags.qos_lookup_miss || (env->flags.for_us && !env->flags.ing_gre_decap_egr_pri))
        return nullptr;
    return finish_class_search<QOS_INTF_STR>(step);
}

FWD_INLINE feature_rc_e ing_class_actions(const qos_packet& packet, const qos_class of) {
    packet.env->internal_qos_info.fab_cos = of.result[result_f::ing_acos_egr_prio];
    return police_or_mark(packet, of);
}

FWD_INLINE feature_rc_e ing_qos_parts_4_5(const qos_packet& packet) {
    const env_t env = packet.env;
    const entry_f* const entry = ing_class_entry(env, env->classify.qos);
    return entry ? ing_class_actions(packet, {qos_result(env), *entry}) : FEATURE_RC_SUCCESS;
}

FWD_INLINE void choose_queue(env_t env, const entry_f& entry) {
    env->flags2.queue_en = true;
    env->queue_id = entry[entry_f::queue_id];
    // With `dp_config`, `gp_tb` serves as a counter index: 501 there gives the queue 501, and the
    // caller counts the packet on 500. Without it, a `c_stat` of 1000 and an offset of 2 give
    // 1002.
    env->tm_stats_ptr = entry[entry_f::dp_config]
                            ? entry[entry_f::gp_tb]
                            : entry[entry_f::c_stat] + entry[entry_f::queue_stats_offset];
}

// Finishes the search that `egr_qos_part_3` started. The queue is chosen first, then the policers
// or marks act, and WRED comes last, so a packet that policing has disposed of never reaches it.
// On a miss, or without an entry, the queue choice stays as it was.
feature_rc_e egr_qos_parts_4_5(const qos_packet& packet) {
    const env_t env = packet.env;
    if (env->flags.qos_lookup_miss) return FEATURE_RC_SUCCESS;
    const entry_f* const entry = finish_class_search<QOS_INTF_STR>(env->classify.qos);
    if (!entry) return FEATURE_RC_SUCCESS;

    const qos_class of{qos_result(env), *entry};
    if (of.entry[entry_f::queue_en]) choose_queue(env, of.entry);
    if (const feature_rc_e rc = police_or_mark(packet, of)) return rc;
    if (of.entry[entry_f::dp_config]) packet.count(of.entry[entry_f::gp_tb] - 1);
    if (!of.result[result_f::wred_en] || packet.l3_type == bufhdr_l3_type_other_e) return FEATURE_RC_SUCCESS;
    return egr_qos_wred_actions(packet, of);
}

// A frame that ends within the header which it announces carries nothing to mark.
qos_packet bridged(env_t env, stage direction, bufhdr_l3_type_e l3_type) {
    // Indexed by the type's value, with other first and needing nothing. An IPv4 packet with 19
    // bytes left becomes other, with 20 it stays IPv4, so the marks can write the header without a
    // length check of their own.
    constexpr size_t header_length[] = {0, sizeof(ipv4_hdr_st), sizeof(ipv6_hdr_st), sizeof(mpls_hdr_st)};
    const bool whole = env->bytes_from(env->network_start).size() >= header_length[l3_type];
    return {env, env->network_start, direction, whole ? l3_type : bufhdr_l3_type_other_e, true};
}

}  // namespace

std::span<vlan_tag_st> qos_packet::tags() const {
    constexpr size_t max_walked_tags = 4;
    if (!l2qos) return {};
    const bytes_span frame = env->bytes_from(is_ingress() ? env->pkt_start : env->l2_start);
    const size_t length =
        env->l2_hdr_len ? env->l2_hdr_len : walk_vlan_tags(frame, max_walked_tags).l2_length();
    // A header that is too short, or runs past the frame, is counted and treated as untagged, so
    // no mark is written outside the frame.
    if (length < sizeof(ether_hdr) || length > frame.size()) {
        fwd::count(env, counter::l2_invalid_header_length);
        return {};
    }
    // A header of 22 bytes gives (22 - 14) / 4 = 2 tags, which start where an untagged frame has
    // its EtherType; 14 bytes give an empty span.
    return {&header_at<vlan_tag_st>(&frame[ether_type_offset]),
            (length - sizeof(ether_hdr)) / sizeof(vlan_tag_st)};
}

void l3_ing_qos_part_3(env_t env, bool is_bvi) {
    // With `is_bvi` the port part of the key is 0, so one entry serves whichever port the packet
    // came in by.
    ing_qos_part_3(env, is_bvi ? 0 : env->baf[baf_f::baf_port], env->ing_uidb[ing_l3_f::inherit_qos_parent]);
}

void l3_ing_qos_part_3(env_t env, const uidb_ing_st& in) {
    ing_qos_part_3(env, env->baf[baf_f::baf_port], in[ing_l3_f::inherit_qos_parent]);
}

feature_rc_e l3_ing_qos_parts_4_5(env_t env, bufhdr_l3_type_e l3_type, u8* l3_hdr) {
    return ing_qos_parts_4_5({env, l3_hdr, stage::ing, l3_type, false});
}

// Works on a step of its own, so the classification in `env` stays as it is. It applies nothing:
// the caller learns the class's entry, null for none, and whether the class could drop the packet.
qos_ing_class l3_ing_qos_class(env_view env, u32 match, const uidb_ing_st& in) {
    classification_st step{.match = match};
    start_search(step, ing_class_key(env, env->baf[baf_f::baf_port], in[ing_l3_f::inherit_qos_parent]));
    return {.entry = ing_class_entry(env, step), .may_drop = qos_class_may_drop(qos_result(match))};
}

// `match` must be the one given to `l3_ing_qos_class`, since the result is read through it again
// while `entry` comes from that call. A null entry there means that this must not be called.
feature_rc_e l3_ing_qos_class_actions(env_t env, bufhdr_l3_type_e l3_type, u8* l3_hdr, u32 match,
                                      const qos_intf_fields_st& entry) {
    return ing_class_actions({env, l3_hdr, stage::ing, l3_type, false}, {qos_result(match), entry});
}

void l3_egr_qos_part_3(env_t env) { egr_qos_part_3(env, env->egr_uidb[egr_l3_f::qos_uidb_index]); }

feature_rc_e l3_egr_qos_parts_4_5(env_t env, bufhdr_l3_type_e l3_type) {
    return egr_qos_parts_4_5({env, env->network_start, stage::egr, l3_type, false});
}

feature_rc_e l2_ing_qos_part_234(env_t env, bufhdr_l3_type_e l3_type) {
    // The search needs the class from the match, and its finish needs the search, so the three run
    // in this order. `network_start` must already point at the payload, whose length is checked
    // from there.
    qos_part_2(env, l3_type);
    ing_qos_part_3(env, env->baf[baf_f::baf_port], env->ing_uidb[ing_l2_f::inherit_qos_parent]);
    return ing_qos_parts_4_5(bridged(env, stage::ing, l3_type));
}

feature_rc_e l2_egr_qos_part_234(env_t env, bufhdr_l3_type_e l3_type) {
    qos_part_2(env, l3_type);
    egr_qos_part_3(env, env->egr_uidb[egr_l2_f::qos_uidb_index]);
    return egr_qos_parts_4_5(bridged(env, stage::egr, l3_type));
}

}  // namespace fwd
