// The plain label swap's pass against the two stage nodes, at the edge of each fact that makes a swap plain:
// where it fails, the packets take the two nodes, and where it holds, the pass; both ways come to the same
// frames, punts, metadata and counts. The packets are plain swaps but for their TTL, of 64, 2 and 1, their
// class, and a frame of two labels among them.
#include "controlplane/bundles.h"
#include "controlplane/classifiers.h"
#include "controlplane/monitors.h"
#include "controlplane/mpls.h"
#include "support/both_ways.h"
#include "support/router.h"
#include "tables/memory.h"
#include "tables/uidb/ingress.h"

namespace fwd {
namespace {

constexpr u32 swapped = 1000;

struct swap_scene {
    control_plane& cp;
    cp_interface &port0, &port1, &port2, &port3;
    const cp_path& out;
};

struct swap_case {
    const char* name;
    std::function<void(const swap_scene&)> make;  // may bind `swapped` anew
    bool plain = false;
};

void swap_by(const swap_scene& at, const cp_path& path, const std::vector<u32>& output_labels = {2000}) {
    bind_label(at.cp, swapped, switching_leaf(at.cp, {labelled_hop(at.cp, path, swapped, output_labels)}));
}

void set_mtu(const cp_path& path, u16 mtu) {
    auto tx = path.tx;
    tx.set(tx_adj_st::l3_mtu, mtu);
}

class PlainSwapEdge : public Router, public testing::WithParamInterface<swap_case> {};

TEST_P(PlainSwapEdge, TakesThePlainSwapAloneByThePlainWay) {
    const swap_case& edge = GetParam();
    const cp_path out = cp.path(port1, neighbour);
    port0.set(uidb_ing_l3_st::mpls_en_bit, 1);
    cp.enable_punt(PUNT_TTL_EXCEEDED);
    const swap_scene scene{cp, port0, port1, port2, port3, out};
    swap_by(scene, out);
    bind_label(cp, 1001, switching_leaf(cp, {labelled_hop(cp, out, 1001, {2001})}));
    edge.make(scene);

    // Of 46 bytes, and 50 from the label on.
    const frame_bytes v4 = ip_udp("10.0.0.2", "10.1.0.2");
    std::vector<frame_bytes> frame;
    for (const u8 ttl : {64, 2, 1, 64})
        for (const u8 exp : {0, 5}) {
            frame.push_back(arriving(port0, labelled({{swapped, ttl, exp}}, v4), {.type = ETHERTYPE_MPLS}));
            if (ttl == 2)
                frame.push_back(
                    arriving(port0, labelled({{swapped, ttl, exp}, {1001}}, v4), {.type = ETHERTYPE_MPLS}));
        }
    const auto send_frame = [&] {
        advance(10);  // so that the punt policers meet both ways full
        return std::vector{send(port0, frame)};
    };
    const forwarded_ways seen = forwarded_each_way(send_frame);
    expect_same(seen);
    EXPECT_EQ(seen.plain.egress_node_packets < seen.two_nodes.egress_node_packets, edge.plain);
}

using port_f = uidb_global_egress_log_st;

const swap_case swap_cases[] = {
    {"a plain swap", [](const swap_scene&) {}, true},
    {"a VLAN out",
     [](const swap_scene& at) { swap_by(at, at.cp.path(at.cp.add_vlan(at.port3, 50), neighbour)); }, true},
    {"two tags out",
     [](const swap_scene& at) {
         swap_by(at, at.cp.path(at.cp.add_vlan(at.port3, {50, 60}), neighbour));
     },
     true},
    {"an MTU at the packet", [](const swap_scene& at) { set_mtu(at.out, 50); }, true},
    {"an MTU a byte below it", [](const swap_scene& at) { set_mtu(at.out, 49); }},
    {"a label that pops", [](const swap_scene& at) { swap_by(at, at.out, {}); }},
    {"a next hop of two labels",
     [](const swap_scene& at) {
         swap_by(at, at.out, {2000, 3000});
     }},
    {"a leaf of two paths",
     [](const swap_scene& at) {
         bind_label(
             at.cp, swapped,
             switching_leaf(at.cp, {labelled_hop(at.cp, at.out, swapped, {2000}),
                                    labelled_hop(at.cp, at.cp.path(at.port2, neighbour), 1002, {2002})}));
     }},
    {"a label of the router's own",
     [](const swap_scene& at) {
         bind_label(at.cp, swapped,
                    switching_leaf(at.cp, {labelled_hop(at.cp, at.out, swapped, {2000})})
                        .set(mpls_leaf_st::receive_entry_type, 1));
     }},
    {"a label of another carrier's VRF",
     [](const swap_scene& at) { at.port0.set(uidb_ing_l3_st::table_id, 5); }},
    {"an adjacency that drops",
     [](const swap_scene& at) {
         auto tx = at.out.tx;
         tx.set(tx_adj_st::tx_drop, 1);
     }},
    {"an interface down", [](const swap_scene& at) { at.port1.set_up(false); }},
    {"a full queue", [](const swap_scene& at) { at.cp.set_queue_limit(at.port1.port->default_queue(), 0); }},
    {"QoS in",
     [](const swap_scene& at) {
         at.cp.write_tcam(TCAM_ID_QOS, 5, {tcam_match().then(qos_class_result(2))});
         apply_qos(at.port0, direction::in, 5);
     }},
    {"QoS out",
     [](const swap_scene& at) {
         at.cp.write_tcam(TCAM_ID_QOS, 5, {tcam_match().then(qos_class_result(2))});
         apply_qos(at.port1, direction::out, 5);
     }},
    {"flow records out", [](const swap_scene& at) { sample_flows(at.port1, direction::out); }},
    {"a bundle out",
     [](const swap_scene& at) {
         const cp_bundle bundle = add_bundle(at.cp, 7, {at.port2.port, at.port3.port});
         swap_by(at, bundle_path(at.cp, bundle, neighbour));
     }},
    {"a satellite port",
     [](const swap_scene& at) {
         at.port1.set(port_f::satellite_port_flag, 1).set(port_f::sat_port_vlan_or_sat_id, 9);
     }},
};

INSTANTIATE_TEST_SUITE_P(Edges, PlainSwapEdge, testing::ValuesIn(swap_cases),
                         [](const auto& info) { return edge_case_name(info.param.name); });

// The labels of swaps by ways out that take turns: straight to two ports, and to a VLAN.
class PlainSwaps : public Router {
protected:
    PlainSwaps() {
        port0.set(uidb_ing_l3_st::mpls_en_bit, 1);
        port3.set(uidb_ing_l3_st::mpls_en_bit, 1);
    }

    // The label `first + n`, swapped for `2000 + n` on the way to `mac`, of which the frames longer than
    // `mtu` from their label on take the full way; and its leaf.
    mpls_leaf_st swap(u32 n, const mac_addr_t& mac, u16 mtu = 1500) {
        const cp_interface& out = n % 3 == 0 ? port1 : n % 3 == 1 ? port2 : vlan;
        const mpls_leaf_st leaf =
            switching_leaf(cp, {labelled_hop(cp, cp.path(out, mac, mtu), first + n, {2000 + n})});
        bind_label(cp, first + n, leaf);
        return leaf;
    }
    frame_bytes packet(const cp_interface& in, u32 n, size_t bytes = 18) const {
        return arriving(
            in, labelled({{first + n}}, ip_udp("10.0.0.2", "10.1.0.2", {.payload = counting_bytes(bytes)})),
            {.type = ETHERTYPE_MPLS});
    }

    static constexpr u32 first = 1000;
    const cp_interface& vlan = cp.add_vlan(port2, 50);
};

// A frame's swaps find their way once for each interface and label that the frame meets, and add up their
// counts: a frame of more labels than it keeps ways for, which it meets both one after another and each
// again between new ones, from two interfaces, over ways with and without tags, of which one takes only the
// shorter packets, comes to what its packets each alone come to, and to what the two nodes make of it.
TEST_F(PlainSwaps, CountAFrameOfManyLabelsAsItsPacketsAlone) {
    constexpr u32 labels = 40;
    for (u32 n = 0; n < labels; ++n) swap(n, mac_addr_t{2, 0, 0, 0, 1, u8(n)}, n == 4 ? 80 : 1500);
    std::vector<std::pair<const cp_interface*, frame_bytes>> in_turn, new_and_again;
    for (u32 n = 0; n < labels; ++n) {
        in_turn.emplace_back(&port0, packet(port0, n, 18 + n));
        new_and_again.emplace_back(n % 2 ? &port3 : &port0, packet(n % 2 ? port3 : port0, n, 18 + n));
        new_and_again.emplace_back(&port0, packet(port0, n / 2, 18 + 2 * n));
        new_and_again.emplace_back(&port0, packet(port0, 4, n % 2 ? 18 : 90));
    }
    for (const auto* frame : {&in_turn, &new_and_again}) {
        const auto together = [&] {
            for (const auto& [in, bytes] : *frame) offer(*in->port, bytes);
            return std::vector{settle()};
        };
        const forwarded plain = forwarded_by(way::plain, together);
        // Those of the label whose way takes only the shorter packets, from its first longer one on, take
        // both nodes, to keep their flow in order; the others the plain way.
        EXPECT_LT(plain.egress_node_packets, frame->size() / 2);
        expect_same(plain, forwarded_by(way::plain, [&] {
                        std::vector<outcome> results;
                        for (const auto& [in, bytes] : *frame) results.push_back(send(*in, bytes));
                        return results;
                    }));
        expect_same(plain, forwarded_by(way::two_nodes, together));
    }
}

// The ways are the frame's alone: frames of two labels by turns, between which the second's neighbour is
// written behind the control plane's back and put back, and the first's label is bound to another next hop,
// whose way out goes down, whose adjacency takes only the shorter packets, and which is bound back, each
// come to what the two nodes make of them.
TEST_F(PlainSwaps, FollowALabelRewrittenBetweenFrames) {
    const cp_path elsewhere = cp.path(port2, mac_addr_t{2, 0, 0, 0, 1, 7});
    const mpls_leaf_st there = switching_leaf(cp, {labelled_hop(cp, elsewhere, first, {3000})});
    const mpls_leaf_st here = swap(0, neighbour);
    const cp_path second = cp.path(port2, mac_addr_t{2, 0, 0, 0, 1, 1});
    bind_label(cp, first + 1, switching_leaf(cp, {labelled_hop(cp, second, first + 1, {2001})}));
    u8* const second_mac = table_entry_bytes(TX_ADJ_STR, second.tx.index).data() + 9;
    std::vector<frame_bytes> frame;
    for (u32 n = 0; n < 12; ++n) frame.push_back(packet(port0, n % 2, 18 + 8 * n));
    const auto send_around_changes = [&] {
        std::vector results{send(port0, frame), send(port0, frame)};
        *second_mac ^= 1;
        results.push_back(send(port0, frame));
        *second_mac ^= 1;
        bind_label(cp, first, there);
        results.push_back(send(port0, frame));
        port2.set_up(false);
        results.push_back(send(port0, frame));
        port2.set_up(true);
        auto tx = elsewhere.tx;
        tx.set(tx_adj_st::l3_mtu, 60);
        results.push_back(send(port0, frame));
        elsewhere.tx.write();
        results.push_back(send(port0, frame));
        bind_label(cp, first, here);
        results.push_back(send(port0, frame));
        return results;
    };
    const forwarded_ways seen = forwarded_each_way(send_around_changes);
    expect_same(seen);
    EXPECT_LT(seen.plain.egress_node_packets, seen.two_nodes.egress_node_packets);
}

}  // namespace
}  // namespace fwd
