/*
 * Checks the copies that mirroring sends to an analyser on port3: what they contain, when one is
 * made, and that the packet itself is unaffected. A test calls mirror() for an interface and
 * direction or mirror_port() for a port, sends a frame, then compares everything that left.
 * Inbound copies show the frame as received, even if it is dropped later; outbound copies show
 * what was sent, and exist only if it was.
 */
#include "dplane/monitor/span.h"

#include "monitored_router.h"

namespace fwd {
namespace {

class MirrorEitherWay : public Monitored<EitherWay> {
protected:
    // The copy leaves by port3 but keeps the link header of the mirrored side: port0's as
    // received, or port1's as sent.
    sent_frame copy_of(const frame_bytes& what) const {
        return {port3, inbound ? arriving(port0, what) : routed(what).bytes};
    }
    const cp_xid analyser = add_circuit(cp, port3);
};
FOR_EITHER_WAY(MirrorEitherWay);

TEST_P(MirrorEitherWay, CopiesTheFrameAsItWasOnTheWire) {
    const u32 counters = mirror(cp, interface, way, analyser);
    EXPECT_THAT(route(packet), Sent({routed(packet), copy_of(packet)}));
    // mirror() returns the first of a group of counters, and the direction is an offset into it.
    // The bytes include the 14 of the Ethernet header.
    EXPECT_EQ(counted(counters + (inbound ? SPAN_RECEIVED : SPAN_SENT)), (cp_count{1, 14 + packet.size()}));

    const auto frame = under({{100}}, packet);
    EXPECT_THAT(send(port0, frame),
                Sent({switched(packet), {port3, inbound ? frame : switched(packet).bytes}}));
}

TEST_P(MirrorEitherWay, CutsTheCopyAndNeverThePacket) {
    const auto big = flow.packet({.payload = counting_bytes(1400)});
    mirror(cp, interface, way, analyser, 64);
    // The limit of 64 covers the Ethernet header too, and the routed packet keeps its full length.
    EXPECT_THAT(route(big), Sent({routed(big), {port3, front(copy_of(big).bytes, 64)}}));

    // A limit of 14 would leave nothing but the Ethernet header, so no copy is sent and a counter
    // says so.
    mirror(cp, interface, way, analyser, 14);
    EXPECT_THAT(route(big),
                AllOf(Routed(big), Counted(counter::span_pkt_not_sent_because_size_is_too_small)));
}

TEST_P(MirrorEitherWay, LeavesTheChoiceToAnAccessList) {
    const auto tcam = either(TCAM_ID_IPV4_ACL, TCAM_ID_IPV6_ACL);
    const auto capture = acl_rule_result::span_capture;
    cp.write_tcam(tcam, 7,
                  {tcam_match().dst_port(1).then(acl_permit(cp).set(capture, 1)),
                   tcam_match().dst_port(2).then(acl_deny(cp).set(capture, 1))});
    apply_acl(interface, way, tcam, 7);
    mirror(cp, interface, way, analyser);
    // With this bit only packets matched by a rule with span_capture are copied; without it the
    // mirror would take them all.
    inbound ? interface.set(uidb_ing_l3_st::span_acl_bit, 1) : interface.set(uidb_egr_l3_st::span_acl_bit, 1);

    const auto chosen = flow.packet({.dst_port = 1}), denied = flow.packet({.dst_port = 2});
    // The default packet matches neither rule, so it is forwarded without a copy.
    EXPECT_THAT(route(packet), Routed(packet));
    EXPECT_THAT(route(chosen), Sent({routed(chosen), copy_of(chosen)}));
    // Inbound, the copy is of what arrived, so a denied packet still has one. Outbound, the denied
    // packet never leaves and there is nothing to show.
    EXPECT_THAT(route(denied), inbound ? Sent({copy_of(denied)}) : Vanished());
}

class Mirror : public Monitored<ClassifyingRouter> {
protected:
    const cp_xid analyser = add_circuit(cp, port3);
};

TEST_F(Mirror, CountsACopyThatCannotBeMade) {
    // Mirroring is switched on before any session is given, so the copy fails while the packet is
    // routed.
    port0.set(uidb_ing_l3_st::span_en_bit, 1);
    EXPECT_THAT(route(packet), AllOf(Routed(packet), Counted(counter::span_unexpected_drop)));

    mirror(cp, port0, direction::in, analyser);
    // Ten labels are too deep for the copy to be made, but not for forwarding.
    const outcome deep = send(port0, under(std::vector<test_label>(10, {100}), packet));
    EXPECT_THAT(deep, Counted(counter::span_insufficient_ingress_frame_data_captured));
    EXPECT_THAT(deep.sent_on(port1), SizeIs(1));
    EXPECT_THAT(deep.sent_on(port3), IsEmpty());
}

TEST_F(Mirror, ShowsNothingThatTheQueueRefused) {
    mirror(cp, port1, direction::out, analyser);
    // A limit of 0 makes the queue refuse the packet, and then its copy must not leave either.
    cp.set_queue_limit(port1.port->default_queue(), 0);
    EXPECT_THAT(route(packet), Dropped(counter::span_pkt_not_sent_because_egress_pkt_not_sent));
}

TEST_F(Mirror, ShowsWhatIsReceivedButNotForwarded) {
    mirror(cp, port0, direction::in, analyser);
    const frame_bytes damaged = with_bad_checksum(packet);
    // Six frames that go nowhere else: a bad checksum, label TTLs of 0 and 1, an address without a
    // route, ARP, and a group without receivers.
    for (const frame_bytes& frame :
         {arriving(port0, damaged), under({{100, 0}}, packet), under({{100, 1}}, packet),
          udp(port0, "10.0.0.2", "10.9.0.2"),
          ethernet(broadcast_mac, neighbour, ETHERTYPE_ARP, counting_bytes(46)),
          ethernet(group_mac(be32(0xe8000001)), neighbour, ETHERTYPE_IPV4, ip_udp("10.0.0.2", "232.0.0.1"))})
        EXPECT_THAT(send(port0, frame), Sent(port3, frame));
}

TEST_F(Mirror, TakesAllThatAPortReceivesThoughItHasNoOtherFeature) {
    mirror_port(cp, port0, analyser);
    EXPECT_THAT(route(packet), Sent({routed(packet), {port3, arriving(port0, packet)}}));
}

TEST_F(Mirror, TakesAPacketOnceThoughItsPortIsMirroredToo) {
    const auto frame = arriving(port0, packet);
    port0.set(uidb_global_ingress_log_st::tcp_mss_adjust, 1);
    const u32 by_port = mirror_port(cp, port0, analyser);
    EXPECT_THAT(route(packet), Sent({routed(packet), {port3, frame}}));
    const u32 by_interface = mirror(cp, port0, direction::in, analyser);
    EXPECT_THAT(route(packet), Sent({routed(packet), {port3, frame}}));
    // Each counter stands at 1 after two packets: the port's mirror made the first copy, and the
    // interface's mirror took over for the second.
    EXPECT_EQ(counted(by_port).packets, 1U);
    EXPECT_EQ(counted(by_interface).packets, 1U);
}

TEST_F(Mirror, ShowsACircuitsFrameWithTheTagsOfEachSide) {
    cp_interface& tagged = cp.add_vlan(port2, 20);
    cross_connect(cp, tagged, port1);
    // Tag 20 is removed on the way, so the copy taken at the input has it and the copy taken at
    // the output does not.
    set_ingress_tags(tagged, tag_operations(vlan_ops_st::pop_1_tag));
    mirror(cp, tagged, direction::in, analyser);
    mirror(cp, port1, direction::out, analyser);

    const auto received = ethernet(far_host, neighbour, ETHERTYPE_IPV4, packet, {{20}});
    const auto sent = ethernet(far_host, neighbour, ETHERTYPE_IPV4, packet);
    EXPECT_THAT(send(tagged, received), Sent({{port1, sent}, {port3, received}, {port3, sent}}));
}

TEST_F(Mirror, ShowsWhatTheControlPlaneSends) {
    mirror(cp, port1, direction::out, analyser);
    const auto frame = leaving(port1, packet);
    cp.inject(port1, frame);
    // inject() is not a send(), so the router has to be run to the end here.
    EXPECT_THAT(settle(), Sent({{port1, frame}, {port3, frame}}));
}

}  // namespace
}  // namespace fwd
