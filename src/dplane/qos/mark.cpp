// The marks. Each goes into the packet, into the internal state from which later headers take theirs, or
// both.
#include "dplane/qos/actions.h"
#include "dplane/qos/initial.h"

namespace fwd {

namespace {

// Network control takes the port's critical queue.
FWD_INLINE void note_egress_priority(env_t env, u8 priority) {
    // Covers 6 and 7. The flag is only raised here, so a lower mark that follows does not take it
    // back.
    constexpr u8 internetwork_control = 6;
    if (priority >= internetwork_control) env->flags.critical_priority = true;
}

// ---- IP

template <class Header>
FWD_INLINE void mark_ip_header(const qos_packet& packet, Header& ip, bool dscp, u8 value) {
    const env_t env = packet.env;
    // From 0xb8, DSCP 10 gives 0x28 and precedence 3 gives 0x78: the first keeps the low two bits,
    // the second the low five.
    const u8 old = ip.traffic_class(), marked = dscp ? with_dscp(old, value) : with_precedence(old, value);
    // At routed ingress the internal class follows the header; a bridged frame has only its header
    // rewritten.
    if (packet.is_ingress() && !packet.l2qos) return qos_update_tos_ing(env, ip, marked);

    if (marked != old) ip.set_traffic_class(marked);
    if (packet.is_ingress()) return;
    note_egress_priority(env, ip_precedence(marked));
    if (!env->flags2.is_l3mcast) return;
    // An explicit tunnel mark outranks this one: made earlier it stands, made later it is applied
    // on top.
    if (!env->tunnel_marking_performed) env->internal_qos_info.tunnel_marking = marked;
    if (!family_of<Header>::is_v6 && marked != old)
        env->internal_qos_info.info16.qos_exp = ip_precedence(marked);
}

// Of an outer header that is yet to be put on.
void mark_tunnel(const qos_packet& packet, bool dscp, u8 value) {
    const env_t env = packet.env;
    u8& marking = env->internal_qos_info.tunnel_marking;
    // Built on the stored marking, not on the packet's own header: 0x00 with precedence 5 gives
    // 0xa0. At ingress the value waits in the internal state; at egress it goes to the GRE
    // encapsulation as well, with reflection turned off so that it is used.
    const u8 marked = dscp ? with_dscp(marking, value) : with_precedence(marking, value);
    if (packet.is_ingress() || !packet.is_mpls()) {
        marking = marked;
        env->tunnel_marking_performed = true;
    }
    if (packet.is_ingress()) return;
    env->multipass_param.gre_encap_egr.tos = marked;
    env->multipass_param.gre_encap_egr.tos_reflect = false;
}

// ---- Labels at ingress

// What forwarding will do with the top label.
struct label_fate {
    bool bridged;   // nothing: it is a frame's payload, and `label_leaf` is not its leaf
    bool popped;    // it goes, and leaves an IP packet
    bool special;   // it goes, and names a service
    bool imposing;  // it stays as it is, under others

    // `bridged` is declared first and so initialised first. The two leaf bits rely on that: for a
    // bridged label the leaf is not read at all.
    explicit label_fate(const qos_packet& packet)
        : bridged(packet.l2qos && !packet.env->flags.orig_mpls_hdr_valid),
          popped(packet.env->flags.mpls_to_ip),
          special(!bridged && packet.env->label_leaf[label_leaf_f::vpn_special]),
          imposing(!bridged && packet.env->label_leaf[label_leaf_f::imp_ttl_255]) {}
};

mpls_hdr_st& top_label(const qos_packet& packet) { return header_at<mpls_hdr_st>(packet.l3_hdr); }

// Looks behind one label only, and only where that label goes away. A payload too short for its
// header, or neither IPv4 nor IPv6, is left unmarked.
void mark_ip_under_label(const qos_packet& packet, bool dscp, u8 value) {
    const label_fate label(packet);
    if (!packet.is_ingress() || !(label.popped || label.special)) return;
    const bytes_span payload = packet.env->bytes_from(packet.l3_hdr + sizeof(mpls_hdr_st));
    if (!starts_with_ipv4(payload)) {
        if (auto* const ip = header_in<ipv6_hdr_st>(payload); ip && ip->version() == 6)
            mark_ip_header(packet, *ip, dscp, value);
    } else if (auto* const ip = header_in<ipv4_hdr_st>(payload)) {
        mark_ip_header(packet, *ip, dscp, value);
    }
}

// Splits the mark between packet and state. On a routed interface a label that goes away leaves
// its mark in the state alone, for the headers to come; one that stays under imposed labels gets
// neither; any other gets both. A bridged label is marked in the packet only.
void mark_topmost_exp_ing(const qos_packet& packet, u8 value) {
    internal_qos_info_st& qos = packet.env->internal_qos_info;
    const label_fate label(packet);
    if (packet.l2qos || !(label.imposing || label.popped || label.special)) top_label(packet).set_exp(value);
    if (label.bridged || label.imposing) return;
    // An explicit imposition mark keeps its EXP: topmost 3 and imposed 5 leave 5 in either order.
    // Setting the flag guards the value from later IP and CoS marks too, while `qos_cos` has no
    // such guard.
    if (!qos.exp_i_mark) qos.info16.qos_exp = value;
    qos.exp_i_mark = true;
    qos.info16.qos_cos = value;
}

void mark_imposed_exp_ing(const qos_packet& packet, u8 value) {
    internal_qos_info_st& qos = packet.env->internal_qos_info;
    qos.info16.qos_exp = value;
    qos.exp_i_mark = true;
    if (!packet.is_mpls()) return;
    const label_fate label(packet);
    if (label.popped || label.special || label.imposing) qos.info16.qos_cos = value;
    // The label stays in the packet under the new ones, and on a routed interface
    // `mark_topmost_exp_ing` leaves it alone, so its EXP is written here.
    if (label.imposing && !label.popped && !label.special) top_label(packet).set_exp(value);
}

// ---- Tags

// At egress a labelled frame's own tags stay as they are.
std::span<vlan_tag_st> tags_to_mark(const qos_packet& packet) {
    return packet.is_ingress() || !packet.is_mpls() ? packet.tags() : std::span<vlan_tag_st>{};
}

void mark_inner_cos(const qos_packet& packet, u8 value) {
    internal_qos_info_st& qos = packet.env->internal_qos_info;
    // Kept in the state even if the frame has no second tag to write.
    qos.icos_value = value;
    qos.cos_inner = true;
    if (const auto tags = tags_to_mark(packet); tags.size() > 1) tags[1].set_priority(value);
}

void mark_cos_ing(const qos_packet& packet, u8 value) {
    if (!packet.l2qos) return;
    internal_qos_info_st& qos = packet.env->internal_qos_info;
    // Makes the value stand when `take_priority_unless_marked` would otherwise replace it with the
    // IP precedence.
    qos.cos_mark = true;
    qos.info16.qos_cos = value;
    if (!qos.exp_i_mark) qos.info16.qos_exp = value;

    const auto tags = tags_to_mark(packet);
    if (!tags.empty()) tags[0].set_priority(value);
    if (tags.size() > 1 && packet.env->ing_uidb[ing_l2_f::push_2_tags]) tags[1].set_priority(value);
}

// Only of the outer tag: an inner one keeps what the packet had.
void mark_cos_egr(const qos_packet& packet, u8 value) {
    internal_qos_info_st& qos = packet.env->internal_qos_info;
    // The old priority is saved for the inner tag before it is overwritten: with 3 in the state, a
    // mark of 5 leaves 3 inside and 5 outside. `cos_inner` then stops a second level's mark from
    // saving the 5 over the 3.
    if (!qos.cos_inner) qos.icos_value = qos.info16.qos_cos;
    qos.cos_inner = true;
    qos.info16.qos_cos = value;
    note_egress_priority(packet.env, value);
    if (const auto tags = tags_to_mark(packet); !tags.empty()) tags[0].set_priority(value);
}

void mark_dei(const qos_packet& packet, bool value) {
    // The state takes the bit whatever the tag is; in the frame only a provider's tag is given it,
    // just as only such a tag is believed on reception.
    packet.env->internal_qos_info.info16.qos_de = value;
    const auto tags = tags_to_mark(packet);
    if (!tags.empty() && tags[0].tpid == be16(ETHERTYPE_DOT1AD)) tags[0].set_drop_eligible(value);
}

// ---- Any of them

FWD_INLINE void mark_ip(const qos_packet& packet, bool dscp, u8 value) {
    // For type other `l3_hdr` may point at an incomplete header, so nothing is touched.
    switch (packet.l3_type) {
    case bufhdr_l3_type_ipv4_e:
        return mark_ip_header(packet, header_at<ipv4_hdr_st>(packet.l3_hdr), dscp, value);
    case bufhdr_l3_type_ipv6_e:
        return mark_ip_header(packet, header_at<ipv6_hdr_st>(packet.l3_hdr), dscp, value);
    case bufhdr_l3_type_mpls_e: return mark_ip_under_label(packet, dscp, value);
    default: return;
    }
}

void mark_topmost_exp(const qos_packet& packet, u8 value) {
    if (!packet.is_mpls()) return;
    if (packet.is_ingress()) return mark_topmost_exp_ing(packet, value);
    top_label(packet).set_exp(value);
    note_egress_priority(packet.env, value);
}

void execute_mark_action(const qos_packet& packet, qos_mark_action_t action, u8 value) {
    qos_info16_st& internal = packet.env->internal_qos_info.info16;
    const bool ingress = packet.is_ingress();
    switch (action) {
    case QOS_MARK_PRECEDENCE:
    case QOS_MARK_DSCP: return mark_ip(packet, action == QOS_MARK_DSCP, value);
    case QOS_MARK_TUNNEL_PRECEDENCE:
    case QOS_MARK_TUNNEL_DSCP: return mark_tunnel(packet, action == QOS_MARK_TUNNEL_DSCP, value);
    case QOS_MARK_MPLS_EXP: return mark_topmost_exp(packet, value);
    case QOS_MARK_INNER_COS: return mark_inner_cos(packet, value);
    case QOS_MARK_COS: return ingress ? mark_cos_ing(packet, value) : mark_cos_egr(packet, value);
    case QOS_MARK_DEI: return mark_dei(packet, value & 1);
    case QOS_MARK_INTERNAL_EXP:
        if (ingress) mark_imposed_exp_ing(packet, value);
        return;
    case QOS_MARK_QOS_GROUP:
        // A labelled packet at egress keeps the group it has.
        if (ingress || !packet.is_mpls()) internal.qos_group = value;
        return;
    case QOS_MARK_DISCARD_CLASS: internal.discard_class = value; return;
    default: return;
    }
}

}  // namespace

void qos_mark(const qos_packet& packet, mark_actions_st actions, mark_fields_st values) {
    const auto apply = [&](qos_mark_action_t action, mark_field_st field) {
        // The mark bit decides, not the value, so a mark of 0 is a real one. The colours of a
        // level share its actions and differ in these values.
        if (field[mark_field_st::mark]) execute_mark_action(packet, action, field[mark_field_st::value]);
    };
    // The order matters: with the low two bits 0, DSCP 10 and then precedence 3 make a traffic
    // class of 0x68, the reverse 0x28.
    apply(actions[mark_actions_st::field1], values[mark_fields_st::field1]);
    apply(actions[mark_actions_st::field2], values[mark_fields_st::field2]);
}

}  // namespace fwd
