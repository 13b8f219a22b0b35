// Weighted random early detection. One of the packet's marks chooses among the class's profiles; the profile
// lays a curve over the queue's average length; the curve gives the chance of a drop.
#include <optional>

#include "dplane/qos/actions.h"
#include "dplane/qos/initial.h"

namespace fwd {

namespace {

using result_f = qos_fields_str;
using entry_f = qos_intf_fields_st;
using profile_f = red_info_entry_type;

constexpr u32 threshold_unit = 1024;  // bytes

u8 traffic_class(const qos_packet& packet) {
    return packet.is_ipv6() ? header_at<ipv6_hdr_st>(packet.l3_hdr).traffic_class()
                            : header_at<ipv4_hdr_st>(packet.l3_hdr).traffic_class();
}

u8 top_exp(const qos_packet& packet) { return header_at<mpls_hdr_st>(packet.l3_hdr).exp(); }

// The outer tag that the frame will leave with.
std::optional<vlan_tag_st> outer_tag(const qos_packet& packet) {
    if (packet.l2qos) {
        // On a Layer 2 interface the tag is read from the frame itself; for a routed one, below,
        // it is put together from the interface's tag type and the internal marks.
        const auto tags = packet.tags();
        if (tags.empty() || !is_vlan_tag(tags[0].tpid.value())) return {};
        return tags[0];
    }
    const env_t env = packet.env;
    if (!env->egr_uidb[egr_l3_f::vlan_tag1_en]) return {};
    vlan_tag_st tag{be16(env->egr_uidb[egr_l3_f::tag1 / vlan_info::tpid])};
    tag.set_priority(env->internal_qos_info.info16.qos_cos);
    tag.set_drop_eligible(env->internal_qos_info.info16.qos_de);
    return tag;
}

// By the first of the class's three-bit marks that the packet has.
std::optional<u8> offset_from_map(const qos_packet& packet, qos_class of) {
    using f = entry_f::wred_offset_array;
    const auto& [result, entry] = of;
    // A mark that is enabled but missing does not end the search: a class with `wred_cos` and
    // `wred_dc` takes an untagged packet's offset from the discard class. The EXP has an array of
    // offsets of its own; the other marks share one.
    if (packet.is_mpls() && result[result_f::wred_exp]) return entry[f::exp_offsets[top_exp(packet)]];
    if (!packet.is_mpls() && result[result_f::wred_prec])
        return entry[f::other_offsets[ip_precedence(traffic_class(packet))]];
    if (result[result_f::wred_cos])
        if (const auto tag = outer_tag(packet)) return entry[f::other_offsets[tag->priority()]];
    if (result[result_f::wred_dc])
        return entry[f::other_offsets[packet.env->internal_qos_info.info16.discard_class]];
    // Only an 802.1ad tag counts here. The bit is 0 or 1, so the offset is one of the first two in
    // the array.
    if (result[result_f::wred_dei])
        if (const auto tag = outer_tag(packet); tag && tag->tpid == be16(ETHERTYPE_DOT1AD))
            return entry[f::other_offsets[tag->drop_eligible()]];
    return {};
}

std::optional<u8> offset_from_table(const qos_packet& packet, qos_class of,
                                    const wred_offset_entry_st& table) {
    if (!packet.is_mpls()) return table[wred_offset_entry_st::dscp[traffic_class(packet) >> 2]];
    if (of.result[result_f::wred_exp]) return table[wred_offset_entry_st::exp[top_exp(packet)]];
    // Without `wred_exp` a labelled packet has no offset, and the caller gives it the default
    // profile or lets it pass.
    return {};
}

packet_disposed drop_invalid(env_t env) {
    return drop_packet(env, counter::drop_due_to_invalid_table_content);
}

// Each profile counts its drops in a pair of its own, behind that of the packets sent.
feature_rc_e apply_profile(const qos_packet& packet, qos_class of, u8 offset) {
    const env_t env = packet.env;
    const wred_q_tbl_result_st* const queue = table_entry<WRED_STR>(env->queue_id);
    const profile_f* const profile =
        table_entry<WRED_PROFILE_STR>(of.entry[entry_f::profile_table_ptr] + offset);
    if (!queue || !profile) return drop_invalid(env);
    env->flags.egr_wred_valid_or_ing_l2_saved = true;

    const auto drop = [&](counter why) {
        packet.count(env->tm_stats_ptr + QUEUE_TAIL_DROPPED + offset);
        return drop_packet(env, why);
    };
    // Signed, so that a queue below the minimum gives a negative number and the packet passes.
    // With a minimum of 10, a span of 20 and an average of 15000 bytes, the excess is 15000 -
    // 10240 = 4760, which is under 20480, so the curve decides.
    const i32 excess = queue->aqlen_i - (*profile)[profile_f::min_threshold] * threshold_unit;
    if (excess < 0) return FEATURE_RC_SUCCESS;
    // A span of 0 makes this true from the minimum on, and the curve is then not read.
    if (u32(excess) >= (*profile)[profile_f::max_minus_min_threshold] * threshold_unit)
        return drop(counter::wred_drops_due_to_qlen_above_max_threshold);

    // A point covers two to the power of `segment_size` bytes: with a `segment_size` of 10, an
    // excess of 4760 picks the point 4 places after `first_segment`.
    const red_curve_resp_type* const point = table_entry<WRED_CURVE_STR>(
        (*profile)[profile_f::first_segment] + (excess >> (*profile)[profile_f::segment_size]));
    if (!point) return drop_invalid(env);
    // With evenly spread random numbers the chance is `start_prob` out of 65536: 16384 drops one
    // packet in four, 0 drops none.
    if (point->start_prob > u16(get_random(env))) return drop(counter::wred_curve_probability_drops);
    return FEATURE_RC_SUCCESS;
}

}  // namespace

feature_rc_e egr_qos_wred_actions(const qos_packet& packet, qos_class of) {
    std::optional<u8> offset;
    if (!of.result[result_f::wred_dscp]) {
        offset = offset_from_map(packet, of);
    } else if (const auto* table =
                   table_entry<WRED_OFFSET_STR>(of.entry[entry_f::wred_offset_ptr::offset_table_ptr])) {
        offset = offset_from_table(packet, of, *table);
    } else {
        return drop_invalid(packet.env);
    }
    // No offset means that the packet has none of the marks the class goes by. It then passes,
    // unless `wred_default` gives it the profile at offset 0. A missing offset table is a
    // different case, and has already led to a drop.
    if (!offset && !of.result[result_f::wred_default]) return FEATURE_RC_SUCCESS;
    return apply_profile(packet, of, offset.value_or(0));
}

}  // namespace fwd
