// Access lists and QoS of a Layer 2 interface, on frames handed straight to their stages.
#include "classifying_router.h"
#include "controlplane/circuits.h"
#include "dplane/acl/acl.h"
#include "dplane/line.h"
#include "dplane/qos/qos.h"
#include "npu/statistics.h"
#include "support/packet_in_hand.h"

namespace fwd {
namespace {

using line_f = acl_rule_result;
using tag_f = hvx_tcam_vlan_st;

// Destination of the frames built here, and the address that the Ethernet list matches as dmac.
constexpr mac_addr_t station{2, 0, 0, 0, 0, 7};

// Calls the feature stages without the rest of the forwarding path. Tests install a list or policy
// on port0, for either direction, and classified() builds the packet state that the stages expect,
// runs one side and reads the frame back from the buffer.
class Layer2 : public testing::WithParamInterface<direction>, public ClassifyingRouter {
protected:
    Layer2() { port0.set(uidb_ing_l2_st::qos_id, 0); }

    static frame_bytes frame_of(u16 type, const frame_bytes& payload,
                                const std::vector<test_tag>& tags = {}) {
        return ethernet(station, neighbour, type, payload, tags);
    }

    // What the interface's list and policy leave of the frame; nothing, if they end it.
    frame_bytes classified(const frame_bytes& frame) {
        // The tables were written through cp, and the stages below read them directly, so the sync
        // has to come first.
        cp.sync();
        // An egress frame sits behind a fabric header, so room for one is put in front of it; an
        // ingress frame starts at the buffer's start.
        const size_t fabric = inbound ? 0 : fab_f::l2::layout.length;
        const packet_in_hand held(frame_bytes(fabric) + frame);
        const env_t env = held.env;
        const vlan_walk walk = walk_vlan_tags(frame, 4);
        // Goes by the type found behind the tags, so a tagged IPv4 frame counts as IPv4. ARP and
        // the rest fall to other.
        const bufhdr_l3_type_e type = walk.type == ETHERTYPE_IPV4   ? bufhdr_l3_type_ipv4_e
                                      : walk.type == ETHERTYPE_IPV6 ? bufhdr_l3_type_ipv6_e
                                      : walk.type == ETHERTYPE_MPLS ? bufhdr_l3_type_mpls_e
                                                                    : bufhdr_l3_type_other_e;
        // The network header follows the tags: with two tags it starts 14 + 2 * 4 = 22 bytes into
        // the frame.
        env->l2_start = env->pkt_start + fabric;
        env->l2_hdr_len = walk.l2_length();
        env->l2_frame_len = frame.size();
        env->network_start = env->l2_start + env->l2_hdr_len;
        // A result other than zero means that the frame was ended, which the empty return stands
        // for.
        if (inbound ? ingress(env, type) : egress(env, type)) return {};
        // Marks are written in place, so the frame is read back from the buffer at its original
        // length.
        return {env->l2_start.get(), env->l2_start + frame.size()};
    }

    // Fills in by hand the port and interface entry that the stages read. An enabled list returns
    // before the QoS branch, so a test of a policy must leave port0 without a list.
    feature_rc_e ingress(env_t env, bufhdr_l3_type_e type) {
        env->baf.set(baf_f::uidb_index, port0.uidb_index).set(baf_f::baf_port, port0.port->index);
        read_entry<ING_UIDB_STR>(port0.uidb_index, env->ing_uidb);
        // The comma operator runs part 1 for its effects and returns the result of part 2.
        if (l2_ing_acl_enabled(env, type)) return l2_ing_acl_part_1(env, type), l2_ing_acl_part_2(env, type);
        if (env->ing_uidb[ing_l2_f::qos_en])
            return l2_ing_qos_part_1(env, type), l2_ing_qos_part_234(env, type);
        return FEATURE_RC_SUCCESS;
    }

    // Mirrors ingress(), with the egress entry and port. The list stages take no packet type here,
    // while the QoS stages do.
    feature_rc_e egress(env_t env, bufhdr_l3_type_e type) {
        env->egr_port_id = port0.port->index;
        read_entry<EGR_UIDB_STR>(port0.uidb_index, env->egr_uidb);
        if (l2_egr_acl_enabled(env)) return l2_egr_acl_part_1(env), l2_egr_acl_part_2(env, port0.uidb_index);
        if (env->egr_uidb[egr_l2_f::qos_en])
            return l2_egr_qos_part_1(env, type), l2_egr_qos_part_234(env, type);
        return FEATURE_RC_SUCCESS;
    }

    // Replaces group 3 each time, so successive cases do not see each other's rules. The class
    // bound is 1, the one in plain.
    void policy(const tcam_match& match, const qos_rule_result& result) {
        cp.write_tcam(TCAM_ID_QOS, 3, {match.then(result)});
        apply_qos(port0, way, 3);
        bind_qos_class(cp, port0, way, 1, qos_class_entry(cp));
    }

    // Declared before inbound, which is computed from it.
    const direction way = GetParam();
    const bool inbound = way == direction::in;
    const qos_rule_result plain = qos_class_result(1);
};
INSTANTIATE_TEST_SUITE_P(, Layer2, testing::Values(direction::in, direction::out),
                         [](const auto& which) { return which.param == direction::in ? "In" : "Out"; });

// The rule needs all its fields to match at once: both addresses, both VLAN numbers, the tagged
// flag and the type behind the tags.
TEST_P(Layer2, AnEthernetListMatchesAddressesTagsAndType) {
    const auto deny = acl_deny(cp);
    cp.write_tcam(TCAM_ID_L2_ACL, 2,
                  {tcam_match()
                       .with(superkey_t::dmac, station)
                       .with(superkey_t::smac, neighbour)
                       .with(superkey_t::vlan_in, 1)
                       .with(superkey_t::outer_vlan / tag_f::vlan, 5)
                       .with(superkey_t::inner_vlan / tag_f::vlan, 6)
                       .with(superkey_t::etype, ETHERTYPE_ARP)
                       .then(deny)});
    apply_acl(port0, way, TCAM_ID_L2_ACL, 2);
    // The two frames differ only in the types of their tags. An outer tag of type 9100 still
    // yields VLANs 5 and 6, but with an 802.1ad tag on the inside the rule no longer matches.
    const frame_bytes hit = frame_of(ETHERTYPE_ARP, counting_bytes(50), {{5, ETHERTYPE_QINQ_9100}, {6}});
    const frame_bytes miss = frame_of(ETHERTYPE_ARP, counting_bytes(50), {{5}, {6, ETHERTYPE_DOT1AD}});
    EXPECT_THAT(classified(hit), IsEmpty());
    EXPECT_EQ(classified(miss), miss);
    EXPECT_EQ(counted(counter::es_acl_deny), 1);
    // An Ethernet list shares the IPv6 list's counters, both for this miss and for the interface's
    // denials below.
    EXPECT_EQ(counted(counter::ipv6_acl_tcam_lookup_miss), 1);
    // One packet, with the bytes of the whole frame, Ethernet header and tags included.
    EXPECT_EQ(counted(deny[line_f::stats]), (cp_count{1, hit.size()}));
    EXPECT_EQ(counted(inbound ? port0.ingress_counters + STATS_IF_IPV6_ACL_DENY_INPUT_CNT
                              : port0.egress_counters + STATS_IF_IPV6_ACL_DENY_OUTPUT_CNT),
              (cp_count{1, hit.size()}));
}

// In the second round the IPv4 list is still applied when the IPv6 frame first goes through
// unharmed, so a list has no effect on the other version.
TEST_P(Layer2, AnIpListSeesItsOwnVersionAndZerosPastTheEnd) {
    for (const test_flow& each : {ipv4_flow, ipv6_flow}) {
        const u16 type = each.v6 ? ETHERTYPE_IPV6 : ETHERTYPE_IPV4;
        const frame_bytes frame = frame_of(type, each.packet(), {{5}});
        const logical_tcam_id_e tcam = each.v6 ? TCAM_ID_IPV6_ACL : TCAM_ID_IPV4_ACL;
        cp.write_tcam(tcam, 2, {tcam_match().to(each.network).dst_port(2000).then(acl_deny(cp))});
        EXPECT_EQ(classified(frame), frame);
        apply_acl(port0, way, tcam, 2);
        EXPECT_THAT(classified(frame), IsEmpty());

        // The buffer still holds the rest.
        const frame_bytes cut(frame.begin(), frame.end() - 25);
        // With the last 25 bytes gone the destination port reads as zero instead of 2000, so the
        // rule does not match and the short frame passes.
        EXPECT_EQ(classified(cut), cut);
    }
}

TEST_P(Layer2, MarksGoIntoTheFramesOwnTagsAndHeaders) {
    // An ARP frame has no IP header to mark, so its rules match on the source address instead of a
    // protocol.
    const frame_bytes arp = counting_bytes(46), labels = labelled({{100, 64, 2}}, packet);
    const auto by_mac = tcam_match().with(superkey_t::smac, neighbour);
    // COS fills the top three bits of a tag: 5 << 13 turns VLAN 5 into 0xa005, and an inner COS of
    // 2 turns 6 into 0x4006. DEI is bit 0x1000, so 0x6005 becomes 0x7005, but only in an 802.1ad
    // tag: the plain tag on the ARP frame stays 5.
    const struct {
        tcam_match match;
        qos_rule_result result;
        // Equal frames mean that a mark found no place to go: DSCP on ARP, or on an IPv4 header
        // cut to two bytes. The labelled frame has its EXP changed from 2 to 4 but keeps TTL 64,
        // since it is bridged and not forwarded by label.
        frame_bytes frame, marked;
    } cases[] = {
        {by_mac, marking(marking(plain, QOS_OPCODE_COS, 5), QOS_OPCODE_INNER_COS, 2),
         frame_of(ETHERTYPE_ARP, arp, {{5}, {6}}), frame_of(ETHERTYPE_ARP, arp, {{0xa005}, {0x4006}})},
        {by_mac, marking(marking(plain, QOS_OPCODE_DSCP, 46), QOS_OPCODE_DEI, 1),
         frame_of(ETHERTYPE_ARP, arp, {{5}}), frame_of(ETHERTYPE_ARP, arp, {{5}})},
        {tcam_match(by_mac).only(TCAM_PROTO_IPV6).dst_port(2000), marking(plain, QOS_OPCODE_DSCP, 46),
         frame_of(ETHERTYPE_IPV6, ipv6_flow.packet()),
         frame_of(ETHERTYPE_IPV6, ipv6_flow.packet({.tos = 0xb8}))},
        {tcam_match().with(superkey_t::outer_vlan / tag_f::cos, 3, 7),
         marking(marking(plain, QOS_OPCODE_DSCP, 46), QOS_OPCODE_DEI, 1),
         frame_of(ETHERTYPE_IPV4, packet, {{0x6005, ETHERTYPE_DOT1AD}, {6}}),
         frame_of(ETHERTYPE_IPV4, with_tos(packet, 0xb8), {{0x7005, ETHERTYPE_DOT1AD}, {6}})},
        {tcam_match(), marking(plain, QOS_OPCODE_DSCP, 46), frame_of(ETHERTYPE_IPV4, from_hex("4500")),
         frame_of(ETHERTYPE_IPV4, from_hex("4500"))},
        {tcam_match().only(TCAM_PROTO_MPLS).with(superkey_t::tos_exp, 2, 7),
         marking(plain, QOS_OPCODE_MPLS_EXP, 4), frame_of(ETHERTYPE_MPLS, labels),
         frame_of(ETHERTYPE_MPLS, labelled({{100, 64, 4}}, packet))},
    };
    for (const auto& [match, result, frame, marked] : cases) {
        // Must come before classified(), which syncs the tables and then runs the stages on them.
        policy(match, result);
        EXPECT_EQ(classified(frame), marked);
    }
}

// On a circuit a list logs what it denies, and never what it permits: bridging has no tail step for a log.
class CircuitList : public ClassifyingRouter {
protected:
    CircuitList() {
        // Joins the two ports, so a frame let in on port0 leaves by port1 without being routed.
        cross_connect(cp, port0, port1);
        cp.enable_punt(PUNT_ACL_LOG).set(punt_reason_entry_log_st::policer_index, 0);
    }

    static frame_bytes frame_to(u16 port) {
        return ethernet(station, neighbour, ETHERTYPE_IPV4,
                        ip_udp("10.0.0.1", "10.0.0.2", {.dst_port = port}));
    }
};

TEST_F(CircuitList, LogsOnlyWhatItDenies) {
    // Takes the line by value, so setting the flag touches only this copy.
    const auto logging = [&](line_f line) { return line.set(line_f::log_punt, 1); };
    // Both lines ask for a log, so the difference between the two results below comes from deny
    // against permit alone.
    cp.write_tcam(TCAM_ID_IPV4_ACL, 7,
                  {tcam_match().dst_port(1).then(logging(acl_deny(cp))),
                   tcam_match().dst_port(2).then(logging(acl_permit(cp)))});
    apply_acl(port0, direction::in, TCAM_ID_IPV4_ACL, 7);
    // The denied frame is punted whole, as it came in, and still counted as a denial.
    EXPECT_THAT(send(port0, frame_to(1)),
                AllOf(Punted(PUNT_ACL_LOG, frame_to(1)), Counted(counter::ipv4_acl_deny)));
    // Leaves exactly as it arrived: no new addresses and no TTL step, as a routed packet would
    // have.
    EXPECT_THAT(send(port0, frame_to(2)), Sent(port1, frame_to(2)));
}

}  // namespace
}  // namespace fwd
