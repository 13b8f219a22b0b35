/*
 * Routes packets through interfaces with QoS policies and checks their bytes, drop reasons and
 * counters. A class needs two writes: a TCAM rule that yields the class number and its actions,
 * and an entry, bound under that number and the interface, with the token buckets, queue and
 * counters. set_class does both, while Qos::rules writes rules alone and leaves the binding to the
 * test. Qos covers both directions and address families; RoutedQos and Wred name their interfaces
 * themselves. An entry that is changed or copied keeps its stats_id, so counts add up over a test.
 */
#include "classifying_router.h"
#include "dplane/line.h"

namespace fwd {
namespace {

using class_f = qos_rule_result;
using entry_f = hvx_qos_hash_result_log_st;
using action_f = qos_policer_action_log_st;

// Tests write policies 1 to 3 by number and set_class starts at 10, so neither overwrites the
// other's rules.
constexpr u16 policy = 3, class_id = 9;
constexpr u8 drop = 2;

// One class for everything on `interface`.
void set_class(control_plane& cp, cp_interface& interface, direction way, const class_f& result,
               const entry_f& entry) {
    // The number follows the interface, so classes on two interfaces stand side by side, while a
    // second call for one interface replaces its rule.
    const u16 own_policy = 10 + interface.uidb_index;
    cp.write_tcam(TCAM_ID_QOS, own_policy, {tcam_match().then(result)});
    apply_qos(interface, way, own_policy);
    bind_qos_class(cp, interface, way, class_id, entry);
}

class Qos : public EitherWay {
protected:
    void rules(const std::vector<superkey_vmr_t>& lines) {
        cp.write_tcam(TCAM_ID_QOS, policy, lines);
        apply_qos(interface, way, policy);
    }
    void only(const class_f& result) { set_class(cp, interface, way, result, entry); }

    // With tokens for so many packets, as long as the clock stands.
    hvx_lptr_t policer(u32 conforming, u32 passing) {
        // policer(2, 3) lets two packets of `large` conform, a third exceed and a fourth violate.
        return add_policer(cp, 8, conforming * charge, 16, passing * charge);
    }

    // For a policed level, slots 0 to 2 count what conformed, exceeded and violated, and slot 3
    // what the level above it then dropped.
    std::vector<u64> packets_at(hvx_lptr_t counters) const {
        return {counted(counters, 0).packets, counted(counters, 1).packets, counted(counters, 2).packets,
                counted(counters, 3).packets};
    }

    entry_f entry = qos_class_entry(cp);
    const class_f plain = qos_class_result(class_id);
    const frame_bytes large = flow.packet({.payload = counting_bytes(1000)});
    // The Ethernet header and the check sequence are charged too. Members are initialised in the
    // order of declaration, so this has to stay below `large`.
    const u32 charge = 14 + large.size() + 4;
    const counter policed = inbound
                                ? either(counter::ipv4_ingress_qos_policer, counter::ipv6_ingress_qos_policer)
                                : either(counter::ipv4_egress_qos_policer, counter::ipv6_egress_qos_policer);
};
FOR_EITHER_WAY(Qos);

TEST_P(Qos, AClassCountsAndMarksOnceItHasAnEntry) {
    const class_f expedited = marking(plain, QOS_OPCODE_DSCP, 46);
    const frame_bytes hit = flow.packet({.tos = 0x29, .dst_port = 5060});
    rules({tcam_match().ip().dscp(10).then(expedited)});
    // The rule matches, but class_id has no entry yet, so the packet leaves unmarked and
    // uncounted.
    EXPECT_THAT(route(hit), Routed(hit));
    bind_qos_class(cp, interface, way, class_id, entry);

    // The first policy is an array by DSCP, the second needs a key.
    for (tcam_match match : {tcam_match().dscp(10), tcam_match().dscp(10).to(flow.network).dst_port(5060)}) {
        rules({match.ip().then(expedited)});
        // 0x29 is DSCP 10 with ECN 1. Marking replaces the six DSCP bits alone, so 46 gives 46 * 4
        // + 1 = 0xb9.
        EXPECT_THAT(route(hit), Routed(with_tos(hit, 0xb9)));
        EXPECT_THAT(route(packet),
                    AllOf(Routed(packet), Counted(either(counter::ipv4_qos_tcam_lookup_miss,
                                                         counter::ipv6_qos_tcam_lookup_miss))));
    }
    // One hit for each policy. The packet sent before the binding and the two misses are not in
    // it.
    EXPECT_EQ(counted(entry[entry_f::stats_id]), (cp_count{2, 2 * (14 + hit.size() + 4)}));
}

// The opcodes between the tunnel marks and DEI name no mark: their field is passed over, not its sister.
TEST_P(Qos, MarksNothingForAnOpcodeWithoutAMark) {
    const frame_bytes expedited = with_tos(packet, 0xb8);
    for (const u8 opcode : {10, 11, 12, 13}) {
        SCOPED_TRACE(opcode);
        // The opcode without a mark is given first here and second below, so the DSCP mark is
        // tried in both fields. A 0x3f written as a DSCP would show as 0xfc.
        only(marking(marking(plain, qos_mark_opcode_e(opcode), 0x3f), QOS_OPCODE_DSCP, 46));
        EXPECT_THAT(route(packet), Routed(expedited));
        only(marking(marking(plain, QOS_OPCODE_DSCP, 46), qos_mark_opcode_e(opcode), 0x3f));
        EXPECT_THAT(route(packet), Routed(expedited));
    }
}

TEST_P(Qos, APolicerPassesThenMarksThenDrops) {
    entry.set(entry_f::token_bucket, policer(2, 3));
    only(marking(plain, QOS_OPCODE_PRECEDENCE, 1, colour::exceed)
             .set(class_f::flags_policer, 1)
             .set(class_f::policer_action / action_f::policer_violate_action, drop));
    EXPECT_THAT(route(large), Routed(large));
    EXPECT_THAT(route(large), Routed(large));
    EXPECT_THAT(route(large), Routed(with_tos(large, 0x20)));
    // The first three packets took 3 * charge, all there was, and the clock has not moved since.
    EXPECT_THAT(route(large), Dropped(policed));
    EXPECT_THAT(packets_at(entry[entry_f::stats_id]), ElementsAre(2, 1, 1, 0));

    advance(10);
    EXPECT_THAT(route(large), Routed(large));
}

TEST_P(Qos, TheLevelsAboveAClassPoliceWhatItPassed) {
    // With tokens for nine packets the class drops nothing itself, so both drops below come from
    // the levels above.
    entry.set(entry_f::token_bucket, policer(9, 9))
        .set(entry_f::parent_token_bucket, policer(2, 2))
        .set(entry_f::grand_parent_token_bucket, policer(1, 9));
    only(class_f(plain)
             .set(class_f::flags_policer, 1)
             .set(class_f::flags_child_conform_aware, 1)
             .set(class_f::flags_parent_policer, 1)
             .set(class_f::flags_gp_police, 1)
             .set(class_f::parent_policer_action / action_f::policer_violate_action, drop));
    EXPECT_THAT(route(large), Routed(large));
    // The grandparent has conforming tokens for one packet. To exceed them is enough for a drop
    // here, though its other bucket has room for nine.
    EXPECT_THAT(route(large), Dropped(policed));  // by the grandparent
    // The parent has charged the packet that the grandparent dropped, so its tokens for two
    // packets are gone.
    EXPECT_THAT(route(large), Dropped(policed));  // by the parent
    // Slot 3 has the packet that the parent dropped. The one dropped by the grandparent appears in
    // the parent's slot 3 instead, since a drop is reported to the level just below.
    EXPECT_THAT(packets_at(entry[entry_f::stats_id]), ElementsAre(3, 0, 0, 1));
    EXPECT_THAT(packets_at(entry[entry_f::parent_stats_id]), ElementsAre(2, 0, 1, 1));
}

TEST_P(Qos, ADeniedPacketReachesNoClass) {
    only(plain);
    const logical_tcam_id_e tcam = either(TCAM_ID_IPV4_ACL, TCAM_ID_IPV6_ACL);
    cp.write_tcam(tcam, 2, {tcam_match().dst_port(23).then(acl_deny(cp))});
    apply_acl(interface, way, tcam, 2);
    EXPECT_THAT(route(flow.packet({.dst_port = 23})), Vanished());
    EXPECT_THAT(route(packet), Routed(packet));
    // The count would be 2 if the class came before the ACL.
    EXPECT_EQ(counted(entry[entry_f::stats_id]).packets, 1);
}

class RoutedQos : public ClassifyingRouter {
protected:
    entry_f entry = qos_class_entry(cp);
    const class_f plain = qos_class_result(class_id);
};

TEST_F(RoutedQos, AnOverheadLargerThanThePacketEarnsNoTokens) {
    const frame_bytes small = flow.packet({.payload = {}});
    // l1_oh_neg turns the 63 bytes into a deduction. A UDP packet without payload has 14 + 28 + 4
    // = 46 bytes, so its charge would be -17 and has to count as 0.
    entry.set(entry_f::token_bucket, add_policer(cp, 8, 100, 8, 100))
        .set(entry_f::l1_oh_size, 63)
        .set(entry_f::l1_oh_neg, 1);
    set_class(cp, port1, direction::out,
              class_f(plain)
                  .set(class_f::flags_policer, 1)
                  .set(class_f::policer_action / action_f::policer_violate_action, drop),
              entry);
    // 117 bytes of payload cost 117 + 46 - 63 = 100, the whole bucket.
    const frame_bytes all_tokens = flow.packet({.payload = counting_bytes(100 + 63 - 46)});
    for (int n = 0; n < 3; ++n) EXPECT_THAT(route(small), Routed(small));
    EXPECT_THAT(route(all_tokens), Routed(all_tokens));
    // An empty bucket drops even a packet that costs nothing. If the small packets had put in 17
    // tokens apiece, it would not be empty now.
    EXPECT_THAT(route(small), Dropped(counter::ipv4_egress_qos_policer));
}

TEST_F(RoutedQos, InternalMarksCrossTheFabricToClassesAndTags) {
    cp_interface& in = cp.add_vlan(port0, 5);
    cp_interface& tagged = cp.add_vlan(port1, {100, 200, true});
    cp.route(flow.network, cp.path(tagged, neighbour));
    // The group and the DEI set here travel with the packet. At egress the second policy matches
    // the group and adds COS 4.
    cp.write_tcam(TCAM_ID_QOS, 1,
                  {tcam_match()
                       .with(superkey_t::outer_vlan / hvx_tcam_vlan_st::cos, 3, 7)
                       .then(marking(marking(plain, QOS_OPCODE_QOS_GROUP, 12), QOS_OPCODE_DEI, 1))});
    apply_qos(in, direction::in, 1);
    bind_qos_class(cp, in, direction::in, class_id, entry);
    cp.write_tcam(TCAM_ID_QOS, 2,
                  {tcam_match().with(superkey_t::qos_group, 12).then(marking(plain, QOS_OPCODE_COS, 4))});
    apply_qos(tagged, direction::out, 2);
    bind_qos_class(cp, tagged, direction::out, class_id, qos_class_entry(cp));

    // The inner tag keeps the packet's precedence.
    const frame_bytes flash = flow.packet({.tos = 0x40});
    const auto leaves_with = [&](u16 outer) {
        return Sent(port1, leaving(port1, hop(flash),
                                   {.tags = {{u16(outer | 100), ETHERTYPE_DOT1AD}, {0x4000 | 200}}}));
    };
    // 0x6005 is COS 3 in VLAN 5 and matches. COS 4 and the DEI bit make 0x8000 + 0x1000 = 0x9000.
    EXPECT_THAT(send(port0, arriving(port0, flash, {.tags = {{0x6005}}})), leaves_with(0x9000));
    // COS 0 does not match, so the outer tag too takes precedence 2 from TOS 0x40, which is 0x4000
    // in a tag.
    EXPECT_THAT(send(port0, arriving(port0, flash, {.tags = {{0x0005}}})), leaves_with(0x4000));
}

TEST_F(RoutedQos, InterfacesThatInheritShareTheirParentsEntries) {
    set_class(cp, port0, direction::in, plain, qos_class_entry(cp));
    // A copy, so that the entry can be bound under index 0 while port0 keeps its own index.
    cp_interface parent = port0;
    parent.uidb_index = 0;
    bind_qos_class(cp, parent, direction::in, class_id, entry);
    // The policy is still port0's, but the entry now comes from the parent's index, not from the
    // binding that set_class made.
    port0.set(uidb_ing_l3_st::inherit_qos_parent, 1);
    route(packet);
    EXPECT_EQ(counted(entry[entry_f::stats_id]).packets, 1);
}

TEST_F(RoutedQos, LeavesThePacketsForTheRouterAlone) {
    set_class(cp, port0, direction::in, plain, entry);
    cp.receive("10.9.9.9");
    route(ip_udp(flow.source, "10.9.9.9"));
    EXPECT_EQ(counted(entry[entry_f::stats_id]).packets, 0);
}

TEST_F(RoutedQos, AClassChoosesItsQueueAndNetworkControlTheCriticalOne) {
    set_class(cp, port1, direction::out, marking(plain, QOS_OPCODE_PRECEDENCE, 6), entry);
    route(packet);
    EXPECT_EQ(counted(port1.port->queue_counters + QUEUE_NUM_STATS + QUEUE_SENT).packets, 1);

    constexpr u16 queue = 2405;
    cp.set_queue_limit(queue, 1000);
    // `set` changes the fixture's entry itself, so this class counts in the same slots as the one
    // on port1.
    set_class(cp, port2, direction::out, plain, entry.set(entry_f::queue_en, 1).set(entry_f::fid0, queue));
    cp.route(flow.network, cp.path(port2, neighbour));
    EXPECT_THAT(route(packet), Sent(port2, leaving(port2, hop(packet))));
    // A queue that stands exactly at its limit already drops.
    cp.write<HVY_TID_WRED>(queue, {.cfg_qlimit = 1000, .inst_qlen = 1000});
    EXPECT_THAT(route(packet), Dropped(counter::queue_tail_drops_due_to_queue_buffer_limit));
    // With a queue of its own, the class counts what it queued in slot 1 and what it dropped in
    // slot 2.
    EXPECT_EQ(counted(entry[entry_f::stats_id], 1).packets, 1);
    EXPECT_EQ(counted(entry[entry_f::stats_id], 2).packets, 1);
}

class Wred : public RoutedQos {
protected:
    // Profile 0 lies between 100 and 200 KiB, profile 1 between 10 and 20. Each has one point of curve.
    Wred() {
        using f = log_red_info_entry_type;
        // The upper threshold is stored as a distance, so the range runs from kib to twice kib.
        const auto profile = [](u32 kib) {
            return f{}
                .set(f::min_threshold, kib)
                .set(f::max_minus_min_threshold, kib)
                .set(f::segment_size, 20)
                .set(f::first_segment, 5);
        };
        // 0x4000 of 0x10000 is a chance of one in four. Both profiles reach this point by
        // first_segment.
        cp.write<HVY_TID_WRED_CURVE>(5, 0x4000);
        entry.set(entry_f::queue_en, 1)
            .set(entry_f::fid0, queue)
            .set(entry_f::wred_profile_table_ptr,
                 cp.add_block<HVY_TID_WRED_PROFILE>({profile(100), profile(10)}));
    }

    // The queue is over its limit, which WRED replaces.
    void set_average(u32 kib) {
        cp.write<HVY_TID_WRED>(queue, {.cfg_qlimit = 1, .inst_qlen = 1, .avg_qlen = kib * 1024});
    }

    static constexpr u16 queue = 2405;
    const class_f wred = class_f(plain).set(class_f::flags_wred, 1);
    const counter above_max = counter::wred_drops_due_to_qlen_above_max_threshold;
};

TEST_F(Wred, DropsNoneThenSomeThenAll) {
    set_class(cp, port1, direction::out, class_f(wred).set(class_f::wred_default, 1), entry);
    const std::vector burst(1000, arriving(port0, packet));
    // 99 is just under the minimum. The curve applies from 100 itself, and at 200 itself
    // everything is dropped.
    set_average(99);
    EXPECT_THAT(send(port0, burst).sent, SizeIs(1000));

    set_average(100);
    outcome some = send(port0, burst);
    const u64 dropped = some.counted[counter::wred_curve_probability_drops];
    // A quarter of 1000 is 250, with a standard deviation of about 14, so 70 allows for five of
    // them.
    EXPECT_NEAR(dropped, 250, 70);
    EXPECT_EQ(some.sent.size() + dropped, 1000);

    set_average(200);
    EXPECT_THAT(route(packet), Dropped(above_max));
    EXPECT_EQ(counted(entry[entry_f::stats_id], 2).packets, dropped + 1);
}

TEST_F(Wred, AMarkChoosesTheProfile) {
    using table_f = log_wred_offset_entry_st;
    // TOS 0x68 is precedence 3 and DSCP 26, the two places where the cases below store offset 1.
    const frame_bytes marked = flow.packet({.tos = 0x68});
    // 50 KiB is above the 20 where profile 1 drops everything and below the 100 where profile 0
    // begins, so the outcome tells which profile was used.
    set_average(50);
    const struct {
        class_f result;
        entry_f entry;
    } cases[] = {
        {class_f(wred).set(class_f::wred_prec, 1), entry_f(entry).set(entry_f::other_offsets[3], 1)},
        {class_f(wred).set(class_f::wred_dscp, 1),
         entry_f(entry)
             .set(entry_f::wred_dscp, 1)
             .set(entry_f::dscp_exp_offset_table_ptr,
                  cp.add<HVY_TID_WRED_OFFSET>(table_f{}.set(table_f::dscp[26], 1)).handle())},
    };
    for (const auto& each : cases) {
        set_class(cp, port1, direction::out, each.result, each.entry);
        EXPECT_THAT(route(marked), Dropped(above_max));
        EXPECT_THAT(route(packet), Routed(packet));
    }
    // One drop from each case, as the copies share a stats_id. Drops by profile 1 are in slot 3,
    // those by profile 0 in the test before in slot 2.
    EXPECT_EQ(counted(entry[entry_f::stats_id], 3).packets, 2);

    // Without the mark that it goes by, and without a default, the queue's limit holds.
    set_class(cp, port1, direction::out, class_f(wred).set(class_f::wred_cos, 1), entry);
    // The packet came without a tag, so it has no COS to go by.
    EXPECT_THAT(route(packet), Dropped(counter::queue_tail_drops_due_to_queue_buffer_limit));
}

}  // namespace
}  // namespace fwd
