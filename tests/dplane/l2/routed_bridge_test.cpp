// A bridge domain with a port of every kind: two circuits, a pseudowire and the router.
#include "controlplane/bridge.h"
#include "controlplane/bvi.h"
#include "controlplane/mpls.h"
#include "support/router.h"

namespace fwd {
namespace {

using enum counter;
using entry_f = hvx_l2_np_ttf_fib_res_st;

constexpr u32 bd_id = 5;
constexpr mac_addr_t gateway{2, 0, 0, 0, 0, 0xb1}, near{2, 0, 0, 0, 0, 0xa1}, far{2, 0, 0, 0, 0, 0xa2};

// The pseudowire runs over port2, with label 900 towards the far end and 901 from there. port3 is routed.
class RoutedBridge : public Router {
protected:
    RoutedBridge() {
        using f = mpls_leaf_st;
        bridge.add(port0);
        bridge.add(port1);
        const cp_xid& pw = bridge.add(add_pseudowire(cp, 900, cp.leaf_over({core})), 1);
        bind_label(cp, 100, switching_leaf(cp, {core}));
        bind_label(cp, 901,
                   f{}.set(f::vc_label_vpls, 1)
                       .set(f::vc_label_VPLS_entry::source_XID, pw.raw())
                       .set(f::vc_label_VPLS_entry::bd_id, bd_id));
        port2.set(uidb_ing_l3_st::mpls_en_bit, 1);

        bridge.domain.record.set(bd_log_f::bvi, 1).set(bd_log_f::bvi_mac_addr, gateway);
        bridge.domain.set(bd_log_f::bvi_uidb_index, bvi.interface.uidb_index);
        bridge.add_static(
            gateway, bvi.port,
            entry_f{}.set(entry_f::bvi, 1).set(entry_f::bvi_uidb_index, bvi.interface.uidb_index));
        cp.route("10.1.0.0/16", cp.leaf_over({bvi_hop(cp.path(bvi.interface, near))}));
        cp.route("10.0.0.0/16", cp.path(port3, neighbour));
    }

    outcome from_pseudowire(const frame_bytes& frame) {
        return send(port2, arriving(port2, labelled({{901}}, frame), {.type = ETHERTYPE_MPLS}));
    }
    sent_frame into_pseudowire(const frame_bytes& frame) const {
        return {port2, leaving(port2, labelled({{200, 254}, {900, 254}}, frame), {.type = ETHERTYPE_MPLS})};
    }

    const nrldi_entry_st core = labelled_hop(cp, cp.path(port2, neighbour), 100, {200});
    cp_bridge bridge{cp, bd_id};
    const cp_bvi bvi = add_bvi(cp, bd_id, gateway);
    const frame_bytes outward = ip_udp("10.1.0.2", "10.0.0.2"), inward = ip_udp("10.0.0.2", "10.1.0.2");
};

TEST_F(RoutedBridge, FloodsAndLearnsOverAPseudowire) {
    const frame_bytes there = ethernet(far, near, ETHERTYPE_IPV4, outward),
                      back = ethernet(near, far, ETHERTYPE_IPV4, inward);
    EXPECT_THAT(from_pseudowire(back),
                AllOf(Sent({{port0, back}, {port1, back}}), Counted(l2_ingress_mac_learn)));
    EXPECT_THAT(send(port0, there), Sent({into_pseudowire(there)}));
    EXPECT_THAT(from_pseudowire(back), Sent(port0, back));

    const frame_bytes to_all = ethernet(broadcast_mac, near, 0x88b5, counting_bytes(46));
    EXPECT_THAT(send(port0, to_all), Sent({{port1, to_all}, into_pseudowire(to_all)}));
}

TEST_F(RoutedBridge, RoutesOutOfTheDomainAndBridgesWhatIsRoutedIn) {
    const frame_bytes delivered = ethernet(near, gateway, ETHERTYPE_IPV4, hop(inward));
    EXPECT_THAT(send(port3, arriving(port3, inward)),
                Sent({{port0, delivered}, {port1, delivered}, into_pseudowire(delivered)}));
    // One frame is both learnt from and routed.
    EXPECT_THAT(send(port0, ethernet(gateway, near, ETHERTYPE_IPV4, outward)),
                AllOf(Sent(port3, leaving(port3, hop(outward))), Counted(l2_ingress_mac_learn)));
    EXPECT_THAT(send(port3, arriving(port3, inward)), Sent(port0, delivered));
    EXPECT_THAT(from_pseudowire(ethernet(gateway, far, ETHERTYPE_IPV4, outward)),
                Sent(port3, leaving(port3, hop(outward))));
}

// Two domains, each with a router port: port0 in the first, port1 and port3 in the second. A frame bridged
// to the router in the first and routed into the second is bridged there by other addresses than those its
// first bridging looked up: it goes only where its new destination was learnt.
class TwoRoutedBridges : public Router {
protected:
    TwoRoutedBridges() {
        for (auto [bridge, bvi, mac] : {std::tuple{&first, &bvi1, gateway}, {&second, &bvi2, gateway2}}) {
            bridge->domain.record.set(bd_log_f::bvi, 1).set(bd_log_f::bvi_mac_addr, mac);
            bridge->domain.set(bd_log_f::bvi_uidb_index, bvi->interface.uidb_index);
            bridge->add_static(
                mac, bvi->port,
                entry_f{}.set(entry_f::bvi, 1).set(entry_f::bvi_uidb_index, bvi->interface.uidb_index));
        }
        cp.route("10.2.0.0/16", cp.leaf_over({bvi_hop(cp.path(bvi2.interface, host2))}));
    }

    static constexpr mac_addr_t gateway2{2, 0, 0, 0, 0, 0xb2}, host2{2, 0, 0, 0, 0, 0xa4};
    cp_bridge first{cp, bd_id}, second{cp, 6};
    const cp_xid &xid0 = first.add(port0), &xid1 = second.add(port1), &xid3 = second.add(port3);
    const cp_bvi bvi1 = add_bvi(cp, bd_id, gateway), bvi2 = add_bvi(cp, 6, gateway2);
};

TEST_F(TwoRoutedBridges, BridgesAFrameRoutedIntoAnotherDomainByItsNewAddresses) {
    const mac_addr_t sender{2, 0, 0, 0, 0, 0xa3};
    const frame_bytes across = ip_udp("10.1.0.3", "10.2.0.2");
    const frame_bytes delivered = ethernet(host2, gateway2, ETHERTYPE_IPV4, hop(across));
    EXPECT_THAT(send(port0, ethernet(gateway, sender, ETHERTYPE_IPV4, across)),
                Sent({{port1, delivered}, {port3, delivered}}))
        << "flooded until host2 is learnt";
    send(port3, ethernet(gateway2, host2, ETHERTYPE_IPV4, ip_udp("10.2.0.2", "10.1.0.3")));
    for (int round = 0; round < 2; round++) {
        const outcome routed = send(port0, ethernet(gateway, sender, ETHERTYPE_IPV4, across));
        EXPECT_THAT(routed, Sent(port3, delivered)) << round;
        EXPECT_THAT(routed.counted, IsEmpty()) << round;
    }
}

TEST_F(RoutedBridge, GivesABroadcastToThePortsAndToTheRouter) {
    cp.enable_punt(PUNT_ARP);
    const frame_bytes request = ethernet(broadcast_mac, near, ETHERTYPE_ARP, counting_bytes(46));
    const outcome asked = send(port0, request);
    EXPECT_THAT(asked.sent,
                testing::UnorderedElementsAre(sent_frame(port1, request), into_pseudowire(request)));
    ASSERT_THAT(asked.punts, SizeIs(1));
    EXPECT_EQ(asked.punts[0].packet, request);
}

}  // namespace
}  // namespace fwd
