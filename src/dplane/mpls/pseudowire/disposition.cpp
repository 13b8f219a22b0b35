/*
 * Strips a pseudowire's labels and control word from a packet, so that the frame or IP packet
 * below them becomes the packet in hand. `mpls_ing_handle_vc_label` picks the cross-connect or the
 * bridge domain by the leaf. Both ways locate the payload, count it, punt what belongs to the
 * associated channel, and then move the environment's pointers with `uncover`. The leaf in
 * `label_leaf` has to be read beforehand, as it steers these choices. An empty optional means that
 * the packet is gone already, so a caller just stops.
 */
#include "dplane/mpls/pseudowire/disposition.h"

#include "dplane/entries.h"
#include "dplane/l2_drop.h"
#include "dplane/mpls/labels.h"
#include "dplane/punt/mpls.h"
#include "npu/flow_hash.h"

namespace fwd {

namespace {

using vpws_f = label_leaf_f::vpws;
using vpls_f = label_leaf_f::vpls;

// The pairs of a bridge domain's pseudowire, counted from its `imp_pw_stats_ptr`.
enum pw_stats_e : u32 { PW_DISPOSED = 1, PW_DISPOSED_FROM_TREE = 5 };

constexpr size_t max_inner_tags = 4;
constexpr counter cut_payload = counter::mpls_invalid_payload_when_disposing_all_labels;

// The pseudowire is charged, not the interface.
FWD_COLD std::nullopt_t drop_from_pw(env_t env, counter why) {
    env->l2_ing_origin = l2_origin::pseudowire;
    ing_l2_if_drop_with_stats(env, why);
    // Converts to an empty optional, so a caller can drop and return in one statement.
    return std::nullopt;
}

// Points into the packet itself and owns nothing. `second_label` and `control_word` stay null
// where none was found.
struct pw_payload {
    const mpls_hdr_st* second_label;  // a flow label, or that of an Ethernet segment
    const u8* control_word;
    u8* start;
    u32 length;

    // The first nibble: 0 in front of data, 1 in an associated channel.
    u8 channel() const { return control_word ? *control_word >> 4 : 0; }
};

// Steps from the VC label downwards, checking that each part is there before it is used. With a
// second label and a control word the payload starts 4 + 4 + 4 = 12 bytes behind the VC label's
// start, with neither 4.
std::optional<pw_payload> find_payload(env_t env, mpls_hdr_st& label, bool may_have_second_label) {
    env->flags.mpls_to_l2 = true;
    env->l2_ing_origin = l2_origin::pseudowire;
    mpls_ing_restore_hdr(env, label);
    pw_payload payload{.start = behind(label)};
    // A VC label at the bottom of the stack is no error; there is just no second label. If there
    // is one, it must be the bottom label itself.
    if (may_have_second_label && !label.eos()) {
        payload.second_label = label_below(env, label);
        if (!payload.second_label) return drop_from_pw(env, counter::mpls_ingress_invalid_label);
        if (!payload.second_label->eos())
            return drop_from_pw(env, counter::l2_ingress_fat_pw_invalid_label_drop);
        payload.start += label_length;
    }
    // The leaf alone decides whether a control word is expected.
    if (env->label_leaf[label_leaf_f::control_word_enabled]) {
        if (env->bytes_from(payload.start).size() < control_word_length)
            return drop_from_pw(env, cut_payload);
        payload.control_word = payload.start;
        payload.start += control_word_length;
    }
    payload.length = env->length_from(payload.start);
    return payload;
}

std::nullopt_t punt_channel(env_t env, mpls_hdr_st& label) {
    punt_process_mpls_ing(env, label, mpls_punt::pw_vccv);
    return std::nullopt;
}

// Called only once the header has proved long enough, so `pkt_start` is not moved onto one that is
// cut. An `l2_hdr_len` of 0, as for an IP packet, puts `network_start` at `pkt_start`.
void uncover(env_t env, const pw_payload& payload, u32 l2_hdr_len, bufhdr_l3_type_e l3_type) {
    env->pkt_start = payload.start;
    env->curr_pkt_len = env->l2_frame_len = payload.length;
    env->l2_hdr_len = l2_hdr_len;
    env->network_start = payload.start + l2_hdr_len;
    env->flags.l3_type = l3_type;
    env->flags.ipv6_ext_hdr_parsed = false;  // the hash of the labels took the frame for a packet
}

// These two answer false if the header is cut.
bool uncover_frame(env_t env, const pw_payload& payload) {
    const bytes_view frame = env->bytes_from(payload.start);
    const vlan_walk walk = walk_vlan_tags(frame, max_inner_tags);
    // At the limit of four tags the type in hand may be that of yet another tag, so the frame
    // passes as `other` and is not taken for cut. With fewer tags, a tag type left over means that
    // the frame ended too early.
    const bool too_deep = walk.tags.size() == max_inner_tags;
    if (frame.size() < sizeof(ether_hdr) || (!too_deep && is_vlan_tag(walk.type))) return false;
    uncover(env, payload, walk.l2_length(), too_deep ? bufhdr_l3_type_other_e : l3_type_of(walk.type));
    return true;
}

// Asks for the size of a plain IPv4 header whatever the packet is; one that does not start as IPv4
// still passes, as `other`.
bool uncover_ip_packet(env_t env, const pw_payload& payload) {
    const bytes_view packet = env->bytes_from(payload.start);
    if (packet.size() < sizeof(ipv4_hdr_st)) return false;
    uncover(env, payload, 0, starts_with_ipv4(packet) ? bufhdr_l3_type_ipv4_e : bufhdr_l3_type_other_e);
    return true;
}

// Reads `pkt_start` or `l3_type`, so the payload has to be uncovered first.
u32 hash_of_frame(env_t env, bool by_payload) {
    if (!by_payload) return hash_lb_mac(header_at<ether_hdr>(env->pkt_start));
    return hash_lb_payload(env, bufhdr_l3_type_e(env->flags.l3_type), env->ing_uidb[ing_l3_f::uidb_ifhandle],
                           true);
}

l2_nph_info_st bridge_info(const label_ufib_leaf_fields_st& leaf, mpls_hdr_st label,
                           const pw_payload& payload) {
    l2_nph_info_st info{};
    if (leaf[label_leaf_f::evpn_label]) {
        info.evpn_core2edge = true;
        info.evpn_mcast_label = leaf[vpls_f::evpn_mcast_label];
        info.evpn_etree_leaf = leaf[vpls_f::evpn_etree_leaf];
    }
    if (info.evpn_mcast_label && info.evpn_etree_leaf && payload.second_label)
        info.ext_info = payload.second_label->label();
    // `ext_info` has room for one value. This step comes last, so for a bud node the label itself
    // replaces a second label.
    if (leaf[vpls_f::p2mp_bud_node]) {
        info.vpls_lsm = info.vpls_lsm_bud = true;
        info.ext_info = label.label();
    }
    return info;
}

void mpls_ing_handle_vc_label_vpls(env_t env, mpls_hdr_st& label) {
    const u32 raw_sxid = env->label_leaf[vpls_f::sxid];
    if (!read_bridge_port(env, raw_sxid))
        return void(drop_from_pw(env, counter::l2_source_xid_not_found_drop));
    const xid_result_st& source = env->src_xid;
    read_entry<BD_STR>(source[xid_result_st::bd_id], env->bd);
    // The bridge's second part runs only if the disposition gave a frame and the BVI did not take
    // it.
    if (const auto frame = vpls_ing_pw_dispose(env, label, source); frame && !bvi_takes_pw_frame(env))
        vpls_ing_part2(env, frame->hash, source[xid_result_st::bd_id], raw_sxid, frame->info);
}

}  // namespace

std::optional<disposed_frame> vpws_ing_pw_dispose(env_t env, mpls_hdr_st& label) {
    const label_ufib_leaf_fields_st& leaf = env->label_leaf;
    const std::optional<pw_payload> payload =
        find_payload(env, label, leaf[label_leaf_f::flow_label_dispose]);
    if (!payload) return {};
    // Counted before the checks below, so punted and standby traffic is included.
    count_pair(env, leaf[label_leaf_f::stats_ptr], payload->length);
    // Only the low bit of the nibble counts here: a first byte of 0x10 gives 0x10 >> 4 = 1 and is
    // punted. Without a control word the nibble is 0.
    if (payload->channel() & 1) return punt_channel(env, label);
    // Comes after the channel's punt, so a standby pseudowire still has its channel served and
    // loses only its data.
    if (leaf[vpws_f::standby_pw]) return drop_from_pw(env, counter::l2_ingress_standby_pw_drop);

    const bool ipiw = leaf[vpws_f::ipiw_mode];
    if (!(ipiw ? uncover_ip_packet(env, *payload) : uncover_frame(env, *payload)))
        return drop_from_pw(env, cut_payload);
    // An IP packet has no MAC addresses in front, so `ipiw` forces the hash by payload whatever
    // `port_bits_l3_lb_hash` says.
    return disposed_frame{hash_of_frame(env, ipiw || env->baf[baf_f::port_bits_l3_lb_hash]),
                          {.is_ipiw = ipiw, .control_word = payload->control_word != nullptr}};
}

std::optional<disposed_frame> vpls_ing_pw_dispose(env_t env, mpls_hdr_st& label,
                                                  const xid_result_st& source) {
    const label_ufib_leaf_fields_st& leaf = env->label_leaf;
    // A second label is always allowed for here, while the cross-connect asks the leaf.
    const std::optional<pw_payload> payload = find_payload(env, label, true);
    if (!payload) return {};
    // The label's own pair includes the control word: a payload of 100 bytes is charged as 104
    // here, and as 100 to the pseudowire below.
    if (leaf[label_leaf_f::evpn_label])
        count_pair(env, leaf[label_leaf_f::stats_ptr],
                   payload->length + (payload->control_word ? control_word_length : 0));
    const bool from_tree = any_set(leaf, vpls_f::p2mp_bud_node, vpls_f::p2mp_tail_decap);
    // With an `imp_pw_stats_ptr` of 200, a frame from a tree counts in pair 205 and another one in
    // 201.
    count_pair(
        env,
        source[xid_result_st::info::pw::imp_pw_stats_ptr] + (from_tree ? PW_DISPOSED_FROM_TREE : PW_DISPOSED),
        payload->length);
    if (payload->channel() == 1) return punt_channel(env, label);

    if (!uncover_frame(env, *payload)) return drop_from_pw(env, cut_payload);
    const mac_addr_t& destination = header_at<ether_hdr>(env->pkt_start).dst;
    env->flags.l2bcast = destination == broadcast_mac;
    // Broadcast is a group address too, so it is excluded here and at most one of the two flags is
    // set.
    env->flags.l2mcast = is_group_mac(destination) && !env->flags.l2bcast;
    return disposed_frame{hash_of_frame(env, env->baf[baf_f::port_bits_l3_lb_hash]),
                          bridge_info(leaf, label, *payload)};
}

void mpls_ing_handle_vc_label(env_t env, mpls_hdr_st& label) {
    if (!env->label_leaf[label_leaf_f::vc_label_vpws]) return mpls_ing_handle_vc_label_vpls(env, label);
    if (const auto frame = vpws_ing_pw_dispose(env, label))
        vpws_ing_part2(env, env->pkt_start, frame->hash, env->label_leaf[vpws_f::xid], frame->info);
}

}  // namespace fwd
