/*
 * Rules for access lists, QoS and policy-based routing are built here and tied to interfaces. The
 * matches fill a key and its mask, and the result functions answer records for the caller to place
 * in a rule, taking counters from the control plane on the way. The apply functions put the number
 * of a list or policy into an interface record, chosen by direction and by whether the interface
 * is Layer 2 at that moment. Make an interface a circuit before applying anything to it.
 */
#include "controlplane/classifiers.h"

namespace fwd {
namespace {

constexpr u32 counters_per_class = 16;  // its colours, its queue, and the drops of each WRED profile

ipv6_addr_t mask_of(const cp_prefix& prefix) {
    ipv6_addr_t mask{};
    // Sets the leading bits, highest first: a length of 20 gives ff ff f0 and zeros after it. An
    // IPv4 address lies in the first four bytes, so the same loop serves both families, and length
    // 0 leaves the mask empty.
    for (unsigned bit = 0; bit < prefix.length; ++bit) mask[bit / 8] |= 0x80 >> bit % 8;
    return mask;
}

hvx_lptr_t new_counters(control_plane& cp, u32 count = 1) {
    return hvx_lptr_t::of(cp.allocate_counters(count));
}

pbr_action_st action_of(pbr_action_e kind) { return pbr_action_st{}.set(pbr_action_st::cmd, kind); }

}  // namespace

tcam_match& tcam_match::from(const cp_prefix& prefix) {
    return with(superkey_t::src_ip, prefix.address, mask_of(prefix));
}
tcam_match& tcam_match::to(const cp_prefix& prefix) {
    return with(superkey_t::dst_ip, prefix.address, mask_of(prefix));
}

tcam_match& tcam_match::protocol(u8 number) {
    // prot_flags has two uses, told apart by tcp_proto: a protocol number with 0, and TCP flags
    // with 1, as tcp() sets it. One match can have just one of them.
    return with(superkey_t::tcp_proto, 0).with(superkey_t::prot_flags, number);
}

tcam_match& tcam_match::tcp(u8 flags, u8 flags_mask) {
    return with(superkey_t::tcp_proto, 1).with(superkey_t::prot_flags, flags, flags_mask);
}

// ---- Access lists

acl_rule_result acl_deny(control_plane& cp) {
    // The action stays 0, and acl_permit() changes nothing but that. Each call takes a new
    // counter, so a result used for two rules counts both together.
    return acl_rule_result{}.set(acl_rule_result::stats, new_counters(cp));
}
acl_rule_result acl_permit(control_plane& cp) { return acl_deny(cp).set(acl_rule_result::action, 1); }

void apply_acl(cp_interface& interface, direction way, logical_tcam_id_e tcam, u16 acl_id) {
    // The number goes in before the enable bit, so that the check is not turned on with an older
    // number. Whatever is not the IPv6 table counts as IPv4 here.
    const auto apply = [&](auto ipv4_enable, auto ipv4_id, auto ipv6_enable, auto ipv6_id) {
        if (tcam == TCAM_ID_IPV6_ACL)
            interface.set(ipv6_id, acl_id).set(ipv6_enable, 1);
        else
            interface.set(ipv4_id, acl_id).set(ipv4_enable, 1);
    };
    using in3 = uidb_ing_l3_st;
    using out3 = uidb_egr_l3_st;
    using in2 = uidb_ing_l2_st;
    using out2 = uidb_egr_l2_st;
    const bool in = way == direction::in;
    // On a Layer 2 interface the Layer 2 list and the IPv4 list share the field ipv4_l2_acl_id,
    // though their enable bits differ. The number applied last stands for both.
    if (tcam == TCAM_ID_L2_ACL && in)
        interface.set(in2::ipv4_l2_acl_id, acl_id).set(in2::acl_en_bit, 1);
    else if (tcam == TCAM_ID_L2_ACL)
        interface.set(out2::ipv4_l2_acl_id, acl_id).set(out2::egr_acl_l2_enable, 1);
    else if (interface.layer2 && in)
        apply(in2::ipv4_acl_en_bit, in2::ipv4_l2_acl_id, in2::ipv6_acl_en_bit, in2::ipv6_acl_id);
    else if (interface.layer2)
        apply(out2::ipv4_acl_enable, out2::ipv4_l2_acl_id, out2::egr_acl_v6_enable, out2::ipv6_acl_id);
    else if (in)
        apply(in3::ipv4_acl_en_bit, in3::ipv4_acl_id, in3::ipv6_acl_en_bit, in3::ipv6_acl_id);
    else
        apply(out3::ipv4_acl_enable, out3::ipv4_acl_id, out3::egr_acl_v6_enable, out3::ipv6_acl_id);
}

// ---- QoS

qos_rule_result qos_class_result(u16 class_id) {
    using f = qos_markings_log_st;
    // Both places are marked unused explicitly, since marking() finds the free one by this value.
    const auto none = qos_marking_log_st{}
                          .set(qos_marking_log_st::actionOpCode1, QOS_OPCODE_UNUSED)
                          .set(qos_marking_log_st::actionOpCode2, QOS_OPCODE_UNUSED);
    const auto unmarked =
        f{}.set(f::conform_marking, none).set(f::exceed_marking, none).set(f::violate_marking, none);
    return qos_rule_result{}
        .set(qos_rule_result::class_id, class_id)
        .set(qos_rule_result::child, unmarked)
        .set(qos_rule_result::parent, unmarked);
}

qos_rule_result marking(qos_rule_result result, qos_mark_opcode_e what, u8 value, colour of) {
    using f = qos_marking_log_st;
    // The result was passed by value and is changed through references into it, so the caller has
    // to use what is returned. Only the child's markings are touched.
    qos_markings_log_st& all = result.ref(qos_rule_result::child);
    f& marks = of == colour::conform  ? all.ref(all.conform_marking)
               : of == colour::exceed ? all.ref(all.exceed_marking)
                                      : all.ref(all.violate_marking);
    // Both values are moved to where they lie in the TOS byte: precedence in the top three bits,
    // so 5 becomes 160, and DSCP in the top six, so 46 becomes 184. Other kinds are kept as given.
    if (what == QOS_OPCODE_PRECEDENCE || what == QOS_OPCODE_TUNNEL_PRECEDENCE) value <<= 5;
    if (what == QOS_OPCODE_DSCP || what == QOS_OPCODE_TUNNEL_DSCP) value <<= 2;
    // The first marking of a colour takes place 1 and the next one place 2. There is no third
    // place: one more call replaces the second.
    if (marks[f::actionOpCode1] == QOS_OPCODE_UNUSED)
        marks.set(f::actionOpCode1, what).set(f::mark_value1, value);
    else
        marks.set(f::actionOpCode2, what).set(f::mark_value2, value);
    return result.set(qos_rule_result::flags_marking, 1);
}

hvx_qos_hash_result_log_st qos_class_entry(control_plane& cp) {
    using f = hvx_qos_hash_result_log_st;
    // The class and its parent each get a block of their own, so that neither counts into the
    // other's.
    return f{}
        .set(f::stats_id, new_counters(cp, counters_per_class))
        .set(f::parent_stats_id, new_counters(cp, counters_per_class));
}

hvx_lptr_t add_policer(control_plane& cp, u32 committed_rate, u64 committed_burst, u32 peak_rate,
                       u64 peak_burst) {
    // The record wants both rates and then both bursts, while the parameters come as a committed
    // and a peak pair.
    return cp
        .add<HVY_TID_DYN_POLICER>({.rb = {.kbps = {committed_rate, peak_rate, committed_burst, peak_burst}},
                                   .rate_type = HVX_QOS_RATE_KBPS,
                                   .rfc = HVX_QOS_2R3C})
        .handle();
}

void apply_qos(cp_interface& interface, direction way, u16 qos_id) {
    const auto apply = [&]<class Record>(const Record&) {
        // Not every one of the four records has this field. The argument serves to give its type,
        // and where the field is absent the line is left out when the template is compiled. The
        // index is the one that bind_qos_class() puts into its key.
        if constexpr (requires { Record::qos_uidb_index; })
            interface.set(Record::qos_uidb_index, interface.uidb_index);
        interface.set(Record::qos_id, qos_id).set(Record::qos_en_bit, 1);
    };
    if (way == direction::in)
        interface.layer2 ? apply(interface.l2_ingress) : apply(interface.ingress);
    else
        interface.layer2 ? apply(interface.l2_egress) : apply(interface.egress);
}

void bind_qos_class(control_plane& cp, const cp_interface& interface, direction way, u16 class_id,
                    const hvx_qos_hash_result_log_st& entry) {
    using f = hvx_qos_hash_key_log_st;
    // The direction is part of the key, so a class used both ways is bound twice. An interface
    // without a port is entered under port 0.
    cp.insert<HVY_TID_QOS_INTF>(f{}.set(f::ctrl_ingress, way == direction::in)
                                    .set(f::ctrl_egress, way == direction::out)
                                    .set(f::uidb_index, interface.uidb_index)
                                    .set(f::class_id, class_id)
                                    .set(f::np_port, interface.port ? interface.port->index : 0),
                                entry);
}

// ---- Policy-based routing

pbr_rule_result pbr_class(control_plane& cp, const std::vector<pbr_action_st>& actions) {
    auto result = pbr_rule_result{}
                      .set(pbr_rule_result::stats_main_id, new_counters(cp, 2))
                      .set(pbr_rule_result::cnt, actions.size());
    // A view into the result itself: what is copied into it lands in the record that is returned.
    bytes_span room = result.ref(pbr_rule_result::actions);
    for (const pbr_action_st& action : actions) {
        // Actions differ in length and are packed without gaps. With 16 bytes of room, actions of
        // 4 and 8 would start at 0 and 4 and leave 4. The check has to precede the copy, which
        // would otherwise run past the field.
        if (action.length() > room.size()) throw control_error("the actions do not fit into one class");
        std::copy_n(action.bytes, action.length(), room.begin());
        room = room.subspan(action.length());
    }
    return result;
}

pbr_action_st pbr_next_hop(const cp_prefix& address) {
    using f = pbr_action_st::set_nexthop;
    // The prefix length is not used. An IPv4 address goes into the same field, in its first four
    // bytes, and is_ipv6 tells the two apart.
    return action_of(PBR_ACTION_NEXT_HOP)
        .set(f::is_ipv6, address.is_v6)
        .set(f::next_hop_ipv6, address.address);
}

pbr_action_st pbr_vrf(u16 vrf) { return action_of(PBR_ACTION_VRF).set(pbr_action_log_st::vrf_id, vrf); }
pbr_action_st pbr_set_dscp(u8 dscp) {
    return action_of(PBR_ACTION_SET_TOS).set(pbr_action_st::set_tos::value, dscp);
}

pbr_action_st pbr_police(hvx_lptr_t policer) {
    // The action has room for the index alone, not for the whole handle that add_policer()
    // answers.
    return action_of(PBR_ACTION_POLICE).set(pbr_action_log_st::policer, policer[hvx_lptr_t::index]);
}

void apply_pbr(cp_interface& interface, u16 pbr_id) {
    // This field exists for Layer 3 ingress only, so the interface's form is not asked.
    interface.set(uidb_ing_l3_st::pbr_id_field::qos_id, pbr_id).set(uidb_ing_l3_st::pbr_en, 1);
}

nrldi_entry_st by_forward_class(control_plane& cp, const std::vector<std::vector<nrldi_entry_st>>& groups) {
    using f = nrldi_entry_st::pbts_ldi;
    const auto selecting = nrldi_entry_st{}.set(nrldi_entry_st::pbts, 1);
    // One row for each group, in the same order. Every row starts with the pbts mark, and an empty
    // group keeps its row with nothing else in it, so that later groups do not move up.
    std::vector<nrldi_entry_st> rows(groups.size(), selecting);
    for (size_t n = 0; n < groups.size(); ++n)
        if (!groups[n].empty())
            rows[n]
                .set(f::nrldi_base, cp.add_block<HVY_TID_NR_LDI>(groups[n]))
                .set(f::ecmp_size, groups[n].size());
    // Built from the bottom: the groups are in the table before the rows that hold their bases,
    // and the rows before the entry answered here. Groups of 2, 0 and 1 hops make three rows, the
    // middle one with the mark alone.
    return nrldi_entry_st(selecting).set(f::pbts_ldi_base, cp.add_block<HVY_TID_NR_LDI>(rows));
}

}  // namespace fwd
