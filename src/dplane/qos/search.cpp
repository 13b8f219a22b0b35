// The first stage of QoS: from each kind of packet to its class.
#include "dplane/classify/keys.h"
#include "dplane/classify/step.h"
#include "dplane/qos/qos.h"

namespace fwd {

namespace {

using bf = qos_lookup_key_bf_st;
using l2_key = l2_acl_qos_lookup_key_st;

FWD_INLINE key_marks with_internal_marks(qos_info16_st internal, key_marks marks) {
    marks.bf.set(bf::qos_group, +internal.qos_group).set(bf::discard_class, +internal.discard_class);
    return marks;
}

// The tags that a routed packet will leave with.
FWD_INLINE key_marks egress_marks(env_t env) {
    const uidb_egr_st& interface = env->egr_uidb;
    const qos_info16_st internal = env->internal_qos_info.info16;
    key_marks marks;
    if (interface[egr_l3_f::vlan_tag1_en]) {
        vlan_info outer = interface[egr_l3_f::tag1].set(vlan_info::cos, +internal.qos_cos);
        // The drop-eligible bit is taken from the internal marks only for an 802.1ad tag; under
        // another type the bit stays as the interface's tag has it.
        if (outer[vlan_info::tpid] == ETHERTYPE_DOT1AD) outer.set(vlan_info::de, +internal.qos_de);
        marks.set_outer(outer[vlan_info::tag]);
        // The inner tag is looked at only inside an enabled outer one, and takes the same class of
        // service but no drop-eligible bit.
        if (interface[egr_l3_f::vlan_tag2_en])
            marks.set_inner(interface[egr_l3_f::tag2].set(vlan_info::cos, +internal.qos_cos)[vlan_info::tag]);
    }
    return with_internal_marks(internal, marks);
}

// A policy that looks at one small field is an array by that field, and needs no key.
FWD_INLINE u32 match(qos_info_st policy, tcam_protocol_e protocol, u8 dscp_exp, key_marks marks,
                     auto make_key) {
    const classification_entry_t& entry =
        classification_entry<TCAM_ID_QOS>(policy[qos_info_st::qos_id], protocol);
    // `make_key` is a callable so that a simple policy pays nothing for it: only the linear search
    // calls it, and with it whatever parsing the key needs. The simple search also gets the
    // validity of the outer tag, which tells a class of service from an absent tag.
    return entry.is_simple() ? search_sce_internal(entry, dscp_exp, marks.bf[bf::qos_group],
                                                   marks.tags[vlan_tags_st::outer / vlan_st::cos],
                                                   marks.bf[bf::outer_vlan_valid], protocol)
                             : search_linear(entry, make_key());
}

// And keeps it.
FWD_INLINE void search(env_t env, qos_info_st policy, tcam_protocol_e protocol, u8 dscp_exp, key_marks marks,
                       auto make_key) {
    keep_match(env->classify.qos, match(policy, protocol, dscp_exp, marks, make_key));
}

template <class Header>
FWD_INLINE auto qos_key(env_view env, qos_info_st policy, const Header& ip, const ip_l4_info_st& l4, u8 ttl,
                        key_marks marks) {
    auto key = policy_key(env, ip, l4, ttl, marks);
    return key.set(key.qos_info, policy);
}

// The line of a routed packet, whose upper layer `upper()` gives where a key needs it.
template <class Header>
FWD_INLINE u32 match_routed(env_view env, qos_info_st policy, const Header& ip, auto upper, u8 ttl,
                            key_marks marks) {
    // The shift drops the two ECN bits and leaves the DSCP: a traffic class of 0xB8 gives 46.
    // `upper` is called inside the key's callable, so the upper layer is not looked for when the
    // policy is simple.
    return match(policy, family_of<Header>::tcam_protocol, ip.traffic_class() >> 2, marks,
                 [&] { return qos_key(env, policy, ip, upper(), ttl, marks); });
}

template <class Header>
FWD_INLINE void search_routed(env_t env, qos_info_st policy, const Header& ip, u8 ttl, key_marks marks) {
    keep_match(env->classify.qos, match_routed(
                                      env, policy, ip, [&] { return upper_layer(env, ip); }, ttl, marks));
}

// EXP and TTL are separate arguments because at ingress the callers take them from different
// places.
void search_labelled(env_t env, qos_info_st policy, u8 exp, u8 ttl, key_marks marks) {
    using f = qos_mpls_lookup_key_st;
    search(env, policy, TCAM_PROTO_MPLS, exp, marks,
           [&] { return marks.put_in(f{}.set(f::ttl, ttl).set(f::exp, exp).set(f::qos_info, policy)); });
}

// ---- Layer 2 interfaces, whose policies may match the Ethernet header as well

template <class Family>
void search_carried(env_t env, qos_info_st policy, const u8* frame, key_marks marks) {
    // Built before the search and not inside the callable, because a simple policy needs the
    // traffic class too.
    const carried_packet<Family> packet(env);
    search(env, policy, Family::tcam_protocol, packet.ip.traffic_class() >> 2, marks, [&] {
        const auto own = qos_key(env, policy, packet.ip, packet.l4, packet.ip.ttl, marks);
        l2_key key = ethernet_key(env, frame);
        // The family's own key is laid over the head of the Ethernet one, so this must follow
        // `ethernet_key`. The copy stops at `inner_tci`, or earlier if the own key is shorter, and
        // what was written from `inner_tci` on survives.
        std::memcpy(key.bytes, own.bytes, std::min<size_t>(own.size, l2_key::inner_tci.byte));
        return key;
    });
}

// Anything else is searched among the lines for IPv4.
void search_other(env_t env, qos_info_st policy, const u8* frame, key_marks marks) {
    // The 0 takes the place of a DSCP, so under a simple policy such a frame matches as an IPv4
    // packet with DSCP 0 and the same marks would.
    search(env, policy, TCAM_PROTO_IPV4, 0, marks, [&] {
        l2_key key = ethernet_key(env, frame);
        marks.put_in(key.ref(l2_key::ipv4)).set(qos_ipv4_lookup_key_st::qos_info, policy);
        return key;
    });
}

void search_frame(env_t env, stage direction, qos_info_st policy, const u8* frame, bufhdr_l3_type_e l3_type) {
    const key_marks marks = with_internal_marks(env->internal_qos_info.info16, frame_tags(env, frame));
    switch (l3_type) {
    case bufhdr_l3_type_ipv4_e: return search_carried<ipv4_family>(env, policy, frame, marks);
    case bufhdr_l3_type_ipv6_e: return search_carried<ipv6_family>(env, policy, frame, marks);
    case bufhdr_l3_type_mpls_e: {
        const auto top = zero_extended<mpls_hdr_st>(env->bytes_from(env->network_start));
        // At ingress the TTL is taken from `received_label`, but the EXP still from the label at
        // `network_start`; at egress both come from the latter.
        const mpls_hdr_st received = direction == stage::ing ? received_label(env, top) : top;
        return search_labelled(env, policy, top.exp(), received.ttl(), marks);
    }
    default: return search_other(env, policy, frame, marks);
    }
}

}  // namespace

template <class Family>
void ip_ing_qos_search(env_t env, qos_info_st policy) {
    // The TTL comes from `orig_ttl_or_hlim` and not from the header; `ipv4_ing_qos_match` reads
    // `ip.ttl` instead, as its packet is still as it arrived.
    search_routed(env, policy, ip_header<Family>(env), env->orig_ttl_or_hlim,
                  with_internal_marks(env->internal_qos_info.info16, frame_tags(env, env->pkt_start)));
}

u32 ipv4_ing_qos_match(env_view env, qos_info_st policy, const ipv4_hdr_st& ip, u32 l2_length,
                       qos_info16_st internal) {
    // Goes through `match_routed` and not `search_routed`, so no match is stored in the
    // environment. The internal marks and the header's length are the caller's, not those that the
    // environment holds.
    return match_routed(
        env, policy, ip, [&] { return upper_layer(env, ip); }, ip.ttl,
        with_internal_marks(internal, frame_tags(env, env.pkt_start(), l2_length)));
}

template <class Family>
void ip_ing_qos_part_1(env_t env) {
    ip_ing_qos_search<Family>(env, env->ing_uidb[ing_l3_f::qos_info]);
}

template <class Family>
void ip_egr_qos_part_1(env_t env) {
    const auto& ip = ip_header<Family>(env);
    search_routed(env, env->egr_uidb[uidb_egr_st::qos_info], ip, ip.ttl, egress_marks(env));
}

#define INSTANCES(F)                                        \
    template void ip_ing_qos_search<F>(env_t, qos_info_st); \
    template void ip_ing_qos_part_1<F>(env_t);              \
    template void ip_egr_qos_part_1<F>(env_t);
// The templates are defined only here, so other files can link against them only through these
// instances; a further public template needs its own line in the macro.
FWD_FOR_EACH_FAMILY(INSTANCES)
#undef INSTANCES

// The EXP is the one that the packet came with, even if that label is gone.
void mpls_ing_qos_part_1(env_t env, mpls_hdr_st top) {
    search_labelled(env, env->ing_uidb[ing_l3_f::qos_info], env->internal_qos_info.info16.qos_exp,
                    received_label(env, top).ttl(), frame_tags(env, env->pkt_start));
}

feature_rc_e mpls_egr_qos(env_t env) {
    const auto& top = header_at<mpls_hdr_st>(env->network_start);
    search_labelled(env, env->egr_uidb[uidb_egr_st::qos_info], top.exp(), top.ttl(), egress_marks(env));
    // This reads the match that the search has just kept, so it must come second. A miss on a
    // labelled packet is counted as one of IPv4, since only the IPv6 type is told apart there.
    qos_part_2(env, bufhdr_l3_type_mpls_e);
    l3_egr_qos_part_3(env);
    return l3_egr_qos_parts_4_5(env, bufhdr_l3_type_mpls_e);
}

void l2_ing_qos_part_1(env_t env, bufhdr_l3_type_e l3_type) {
    search_frame(env, stage::ing, env->ing_uidb[ing_l2_f::qos_info], env->pkt_start, l3_type);
}

void l2_egr_qos_part_1(env_t env, bufhdr_l3_type_e l3_type) {
    search_frame(env, stage::egr, env->egr_uidb[uidb_egr_st::qos_info], env->l2_start, l3_type);
}

}  // namespace fwd
