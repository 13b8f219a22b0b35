#include "dplane/l2/circuit/tags.h"

#include <type_traits>

#include "dplane/l2_drop.h"
#include "host/ethernet.h"
#include "npu/fabric.h"
#include "npu/ports.h"
#include "wire/ethernet.h"

namespace fwd {

namespace {

constexpr size_t tag_length = sizeof(vlan_tag_st);

// Holds a frame's addresses while the tags behind them are changed. A step that would reach outside the
// frame or the buffer is not taken, and `cut` or `no_room` says so. Unless it is to `Edit`, it changes
// nothing, and says what the steps would come to for a frame whose first buffer holds its header, of which
// `type` is the last field: whether each tag that they pop or change lies within that header (`outside` if
// not; a step that would be cut is outside it), and how much the header grows.
template <bool Edit>
class tag_editor {
public:
    using place = std::conditional_t<Edit, u8*, const u8*>;  // a plan reads alone

    FWD_INLINE tag_editor(std::conditional_t<Edit, env_t, env_view> env, place frame,
                          const u8* type = nullptr)
        : env_(env), frame_(frame), outer_(frame + ether_type_offset), type_(type) {
        if constexpr (Edit) {
            const bytes_span parsed = env->bytes_from(frame);
            end_ = parsed.data() + parsed.size();
            std::memcpy(addresses_, frame, sizeof addresses_);
        }
    }

    FWD_INLINE void pop(size_t tags) {
        if (!has_tags(tags)) return;
        outer_ += tags * tag_length;
        if constexpr (!Edit) outside |= outer_ > type_;
    }

    FWD_INLINE void push(vlan_info tag) {
        no_room |= outer_ - env_->vlib_buffer->room < ptrdiff_t(ether_type_offset + tag_length);
        if (no_room) return;
        outer_ -= tag_length;
        if constexpr (Edit) vlan_info::at(outer_) = with_internal_priority(tag);
    }

    // The outermost tag is at depth 0.
    FWD_INLINE void translate(size_t depth, vlan_info tag, bool keep_priority) {
        if (!has_tags(depth + 1)) return;
        if constexpr (Edit) {
            vlan_info& old = vlan_info::at(outer_ + depth * tag_length);
            old = keep_priority ? tag.set(vlan_info::cos, tag[vlan_info::cos] | old[vlan_info::cos])
                                : with_internal_priority(tag);
        } else {
            outside |= outer_ + (depth + 1) * tag_length > type_;
        }
    }

    // How much the frame has grown.
    FWD_INLINE i32 growth() const { return frame_ - (outer_ - ether_type_offset); }

    // Puts the addresses back, and moves `frame` to them. Answers how much the frame has grown.
    FWD_INLINE i32 finish(u8*& frame) const
        requires Edit
    {
        const i32 grown = growth();
        frame -= grown;
        std::memcpy(frame, addresses_, sizeof addresses_);
        env_->l2_hdr_len += grown;
        env_->l2_frame_len += grown;
        return grown;
    }

    bool cut = false, no_room = false, outside = false;

private:
    FWD_INLINE bool has_tags(size_t tags) {
        if constexpr (Edit) cut |= end_ - outer_ < ptrdiff_t(tags * tag_length + sizeof(be16));
        return !cut;
    }

    FWD_INLINE vlan_info with_internal_priority(vlan_info tag) const {
        const qos_info16_st qos = env_->internal_qos_info.info16;
        const bool de = tag[vlan_info::tpid] == ETHERTYPE_DOT1AD && qos.qos_de;
        return tag.set(vlan_info::tag, tag[vlan_info::tag] | qos.qos_cos << 13 | de << 12);
    }

    std::conditional_t<Edit, env_t, env_view> env_;  // a plan reads alone
    const u8* frame_;
    place outer_;
    const u8* type_;           // the frame's type, behind its tags
    const u8* end_ = nullptr;  // of what may be parsed
    u8 addresses_[Edit ? ether_type_offset : 1];
};

vlan_info without_priority(vlan_info tag) {
    if (tag[vlan_info::tpid] == ETHERTYPE_DOT1AD) tag.set(vlan_info::de, 0);
    return tag.set(vlan_info::cos, 0);
}

bool bypasses_filters(env_t env) {
    if (env->l2_egr_exit == l2_exit::inject) return true;
    const fabric_hdr_st& fab = received_fabric_header(env);
    return env->flags.l2_flood ? fab[fab_f::l2::flood_efb] : fab[fab_f::l2::efb];
}

bool has_tag(env_t env, size_t depth, vlan_info expected) {
    const auto* const tag =
        header_in<vlan_tag_st>(env->bytes_from(env->l2_start + ether_type_offset + depth * tag_length));
    return tag && tag->tpid.value() == expected[vlan_info::tpid] && tag->id() == expected[vlan_info::vlan];
}

// The steps of each direction, in their order, whether they are taken or only planned.
template <class Editor>
FWD_INLINE void change_ingress_tags(Editor& tags, const uidb_ing_st& circuit,
                                    const uidb_ext_ing_st& extension) {
    using f = ing_l2_f;
    const vlan_info tag1 = extension[ing_ext_l2_f::tag1], tag2 = extension[ing_ext_l2_f::tag2];
    if (any_set(circuit, f::pop_1_tag, f::pop_2_tags)) tags.pop(circuit[f::pop_1_tag] ? 1 : 2);
    if (circuit[f::push_2_tags] && !circuit[f::push_1_tag]) tags.push(tag2);
    if (any_set(circuit, f::push_1_tag, f::push_2_tags)) tags.push(tag1);
    if (circuit[f::translate_1st_tag]) tags.translate(0, tag1, false);
    if (circuit[f::translate_2nd_tag]) tags.translate(1, tag2, true);
}

// The circuit out takes a frame only with the tags that it works on.
FWD_INLINE bool has_egress_tags(const uidb_egr_st& circuit, u32 l2_hdr_len) {
    return l2_hdr_len >= sizeof(ether_hdr) + circuit[egr_l2_f::num_vlans] * tag_length;
}

template <class Editor>
FWD_INLINE void change_egress_tags(Editor& tags, const uidb_egr_st& circuit) {
    using f = egr_l2_f;
    if (circuit[f::pop_1_tag]) tags.pop(1);
    if (circuit[f::push_1_tag]) tags.push(without_priority(circuit[f::tag1]));
    if (circuit[f::pop_2_tags]) tags.pop(2);
    if (circuit[f::push_2_tags]) {
        tags.push(circuit[f::tag2]);
        tags.push(circuit[f::tag1]);
    }
    if (circuit[f::translate_1st_tag]) tags.translate(0, circuit[f::tag1], true);
    if (circuit[f::translate_2nd_tag]) tags.translate(1, circuit[f::tag2], true);
}

FWD_INLINE tag_plan planned(const tag_editor<false>& tags) {
    return {.works = !tags.cut && !tags.no_room && !tags.outside, .growth = tags.growth()};
}

}  // namespace

feature_rc_e l2_ing_vlan_ops(env_t env) { return l2_ing_vlan_ops(env, env->ing_uidb, env->ing_uidb_ext); }

feature_rc_e l2_ing_vlan_ops(env_t env, const uidb_ing_st& circuit, const uidb_ext_ing_st& extension) {
    u8* start = env->pkt_start;
    tag_editor<true> tags(env, start);
    change_ingress_tags(tags, circuit, extension);
    env->curr_pkt_len += tags.finish(start);
    env->pkt_start = start;
    env->baf.set(baf_f::l3_offset, env->l2_hdr_len);

    if (tags.cut) return ing_l2_if_drop_with_stats(env, counter::l2_ingress_invalid_header_length_drop);
    if (tags.no_room) return drop_packet(env, counter::packet_memory_allocation_failure);
    return FEATURE_RC_SUCCESS;
}

tag_plan plan_ingress_tags(env_view env, const uidb_ing_st& circuit, const uidb_ext_ing_st& extension,
                           const u8* frame, u32 l2_hdr_len) {
    tag_editor<false> tags(env, frame, frame + l2_hdr_len - sizeof(be16));
    change_ingress_tags(tags, circuit, extension);
    return planned(tags);
}

feature_rc_e l2_egr_vlan_ops(env_t env) { return l2_egr_vlan_ops(env, env->egr_uidb); }

feature_rc_e l2_egr_vlan_ops(env_t env, const uidb_egr_st& circuit) {
    if (!has_egress_tags(circuit, env->l2_hdr_len))
        return egr_l2_if_drop_with_stats(env, counter::l2_egress_vlan_tag_missing_drop);

    u8* start = env->l2_start;
    tag_editor<true> tags(env, start);
    change_egress_tags(tags, circuit);
    tags.finish(start);
    env->l2_start = start;

    if (tags.cut) return egr_l2_if_drop_with_stats(env, counter::l2_egress_invalid_header_length_drop);
    if (tags.no_room) return drop_packet(env, counter::packet_memory_allocation_failure);
    return FEATURE_RC_SUCCESS;
}

tag_plan plan_egress_tags(env_view env, const uidb_egr_st& circuit, const u8* frame, u32 l2_hdr_len) {
    if (!has_egress_tags(circuit, l2_hdr_len)) return {.works = false, .growth = 0};
    tag_editor<false> tags(env, frame, frame + l2_hdr_len - sizeof(be16));
    change_egress_tags(tags, circuit);
    return planned(tags);
}

feature_rc_e l2_egr_efp_pre_filter(env_t env) {
    using f = egr_ext_l2_f;
    const uidb_ext_egr_st& expected = env->egr_uidb_ext;
    if (bypasses_filters(env) || !expected[f::tag1_valid]) return FEATURE_RC_SUCCESS;
    if (has_tag(env, 0, expected[f::tag1]) &&
        (!expected[f::tag2_valid] || has_tag(env, 1, expected[f::tag2])))
        return FEATURE_RC_SUCCESS;
    return egr_l2_if_drop_with_stats(env, counter::l2_egress_efp_pre_filter_drop);
}

feature_rc_e l2_egr_efp_post_filter(env_t env) {
    if (bypasses_filters(env)) return FEATURE_RC_SUCCESS;
    const u32 sw_if_index = ethernet_match_interface(port_maps.port_index_to_hw_if_index[env->egr_port_id],
                                                     ethernet_parse_tags(env->bytes_from(env->l2_start)));
    if (sw_if_index && port_maps.sw_if_index_to_uidb_index[sw_if_index] == env->egr_uidb_index)
        return FEATURE_RC_SUCCESS;
    return egr_l2_if_drop_with_stats(env, counter::l2_egress_efp_post_filter_drop);
}

}  // namespace fwd
