/*
 * Checks that traffic matching the loopback rules goes back out of the port it came in on, both
 * for routed packets and for frames of a cross-connect. Two things must be in place before a frame
 * is sent: the rules, and the edpl_en bit in the layer 3 or layer 2 entry of the receiving
 * interface.
 */
#include "monitored_router.h"

namespace fwd {
namespace {

using Loopback = Monitored<ClassifyingRouter>;

TEST_F(Loopback, ReturnsARoutedPacketAsItCame) {
    // The rule matches this packet, but edpl_en is still clear, so it is routed as usual.
    write_loopback_rules(cp, {tcam_match().with(superkey_t::smac, neighbour)});
    EXPECT_THAT(route(packet), Routed(packet));

    port0.set(uidb_ing_l3_st::edpl_en, 1);
    for (const frame_bytes& what : {packet, ipv6_flow.packet()})
        EXPECT_THAT(route(what), Sent(port0, leaving(port0, what)));
    EXPECT_THAT(send(port0, arriving(port0, packet, {.peer = far_host})), Routed(packet));
}

TEST_F(Loopback, MatchesACircuitsFrameByTheTypeBehindTwoStandardTags) {
    cross_connect(cp, port2, port3);
    port2.set(uidb_ing_l2_st::edpl_en, 1);
    write_loopback_rules(cp, {tcam_match().with(superkey_t::etype, ETHERTYPE_IPV4)});
    const auto frame = [&](mac_addr_t to, mac_addr_t from, const std::vector<test_tag>& tags = {}) {
        return ethernet(to, from, ETHERTYPE_IPV4, packet, tags);
    };

    for (const std::vector<test_tag>& tags : {std::vector<test_tag>{}, {{5, ETHERTYPE_DOT1AD}, {6}}})
        EXPECT_THAT(send(port2, frame(far_host, neighbour, tags)),
                    Sent(port2, frame(neighbour, far_host, tags)));
    // An outer 0x9100 tag or a third tag prevents the match, so the frame crosses to port3
    // unchanged.
    for (const std::vector<test_tag>& tags :
         {std::vector<test_tag>{{5, ETHERTYPE_QINQ_9100}}, {{5}, {6}, {7}}})
        EXPECT_THAT(send(port2, frame(far_host, neighbour, tags)),
                    Sent(port3, frame(far_host, neighbour, tags)));
    // A broadcast address cannot serve as a source, so port2's own address takes its place.
    EXPECT_THAT(send(port2, frame(broadcast_mac, neighbour)), Sent(port2, frame(neighbour, port2.port->mac)));
}

}  // namespace
}  // namespace fwd
