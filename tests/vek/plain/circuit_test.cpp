// The plain cross-connect's pass against the two stage nodes, at the edge of each fact that makes a frame
// plain: where it fails, the frames take the two nodes, and where it holds, the pass; both ways come to the
// same frames, punts, metadata and counts. The frames are of each kind of destination, with no tag, one,
// two (of a provider's bridge, and of a customer's) and seven, and some carry what is not IP.
#include "controlplane/circuits.h"
#include "controlplane/classifiers.h"
#include "controlplane/mpls.h"
#include "support/both_ways.h"
#include "support/router.h"

namespace fwd {
namespace {

using out_f = uidb_egr_l2_st;
using port_f = uidb_global_egress_log_st;

constexpr mac_addr_t alice{2, 0, 0, 0, 0, 1}, bob{2, 0, 0, 0, 0, 2};

struct circuit_scene {
    control_plane& cp;
    cp_interface &port0, &port1, &port2, &port3;
    cp_xid& far_end;
};

struct circuit_case {
    const char* name;
    std::function<void(const circuit_scene&)> make;
    bool plain = false;
};

class PlainCrossConnectEdge : public Router, public testing::WithParamInterface<circuit_case> {};

TEST_P(PlainCrossConnectEdge, TakesThePlainCrossConnectAloneByThePlainWay) {
    const circuit_case& edge = GetParam();
    auto [near_end, far_end] = cross_connect(cp, port0, port1);
    edge.make({cp, port0, port1, port2, port3, far_end});

    // A frame for each number of tags, since a frame's later packets of a flow follow one that takes both
    // nodes.
    const frame_bytes packet = ip_udp("10.0.0.1", "10.0.0.2", {.payload = counting_bytes(40)});
    std::vector<std::vector<frame_bytes>> frames;
    for (const std::vector<test_tag>& tags : {std::vector<test_tag>{},
                                              {{7}},
                                              {{1, ETHERTYPE_DOT1AD}, {2}},
                                              {{0xa003}, {0x4004}},
                                              {{1}, {2}, {3}, {4}, {5}, {6}, {7}}}) {
        std::vector<frame_bytes>& frame = frames.emplace_back();
        for (const mac_addr_t& to : {bob, broadcast_mac, mac_addr_t{1, 0, 0x5e, 0, 0, 1}})
            frame.push_back(ethernet(to, alice, ETHERTYPE_IPV4, packet, tags));
    }
    frames.push_back({padded(ethernet(broadcast_mac, alice, ETHERTYPE_ARP, counting_bytes(28))),
                      padded(ethernet(bob, alice, 46, from_hex("aaaa03 000000 0800"), {{7}}))});
    const auto send_frame = [&] {
        advance(10);
        std::vector<outcome> outcomes;
        for (const std::vector<frame_bytes>& frame : frames) outcomes.push_back(send(port0, frame));
        return outcomes;
    };
    const forwarded_ways seen = forwarded_each_way(send_frame);
    expect_same(seen);
    EXPECT_EQ(seen.plain.egress_node_packets < seen.two_nodes.egress_node_packets, edge.plain);
}

// Between VLANs 10 and 20, as the benchmark's row of them: the tag popped in, another pushed out with the
// priority of the one popped. Each station's frames go plainly, and leave as the two nodes send them; those
// behind a further tag, or with none, too.
TEST_F(Router, ChangesTheTagsBetweenVlansByThePlainWay) {
    cp_interface &in = cp.add_vlan(port0, 10), &out = cp.add_vlan(port1, 20);
    cross_connect(cp, in, out);
    set_ingress_tags(in, tag_operations(vlan_ops_st::pop_1_tag));
    set_egress_tags(out, tag_operations(vlan_ops_st::push_1_tag), {20});

    const frame_bytes packet = ip_udp("10.1.0.1", "10.1.0.2", {.payload = counting_bytes(18)});
    std::vector<frame_bytes> frame;
    std::vector<sent_frame> expected;
    for (u8 station = 0; station < 16; ++station) {
        const mac_addr_t to{2, 0, 0, 0, 1, station};
        const u16 priority = (station % 8) << 13;
        frame.push_back(ethernet(to, alice, ETHERTYPE_IPV4, packet, {{u16(priority | 10)}}));
        expected.emplace_back(out, ethernet(to, alice, ETHERTYPE_IPV4, packet, {{u16(priority | 20)}}));
    }
    const auto send_frame = [&] { return std::vector{send(port0, frame)}; };
    EXPECT_THAT(send_frame().front(), Sent(expected));
    forwarded_ways seen = forwarded_each_way(send_frame);
    expect_same(seen);
    EXPECT_EQ(seen.plain.egress_node_packets, 0);

    frame = {ethernet(bob, alice, ETHERTYPE_IPV4, packet, {{10}, {30}}),
             ethernet(bob, alice, ETHERTYPE_IPV4, packet, {{10, ETHERTYPE_DOT1AD}}),
             ethernet(bob, alice, ETHERTYPE_IPV4, packet)};
    seen = forwarded_each_way(send_frame);
    expect_same(seen);
}

void change_tags_both_ways(const circuit_scene& at) {
    set_ingress_tags(at.port0, tag_operations(vlan_ops_st::pop_1_tag));
    set_egress_tags(at.port1, tag_operations(vlan_ops_st::push_1_tag), {20});
}

const circuit_case circuit_cases[] = {
    {"a plain cross-connect", [](const circuit_scene&) {}, true},
    // A circuit whose one feature is its tags takes a frame whose own tags they work on; but the frame of a
    // circuit in with no feature, of the racetrack, keeps to a circuit out with none.
    {"a tag popped in",
     [](const circuit_scene& at) { set_ingress_tags(at.port0, tag_operations(vlan_ops_st::pop_1_tag)); },
     true},
    {"a tag pushed out",
     [](const circuit_scene& at) {
         set_egress_tags(at.port1, tag_operations(vlan_ops_st::push_1_tag), {20});
     }},
    {"a tag popped in and one pushed out",
     [](const circuit_scene& at) {
         set_ingress_tags(at.port0, tag_operations(vlan_ops_st::pop_1_tag));
         set_egress_tags(at.port1, tag_operations(vlan_ops_st::push_1_tag), {20, ETHERTYPE_DOT1AD});
     },
     true},
    {"two tags popped in and two pushed out",
     [](const circuit_scene& at) {
         set_ingress_tags(at.port0, tag_operations(vlan_ops_st::pop_2_tags));
         set_egress_tags(at.port1, tag_operations(vlan_ops_st::push_2_tags), {20, ETHERTYPE_DOT1AD}, {30});
     },
     true},
    {"two tags pushed in and one popped out",
     [](const circuit_scene& at) {
         set_ingress_tags(at.port0, tag_operations(vlan_ops_st::push_2_tags), {40, ETHERTYPE_DOT1AD}, {41});
         set_egress_tags(at.port1, tag_operations(vlan_ops_st::pop_1_tag));
     },
     true},
    {"tags translated both ways",
     [](const circuit_scene& at) {
         set_ingress_tags(at.port0,
                          tag_operations(vlan_ops_st::translate_1st_tag, vlan_ops_st::translate_2nd_tag),
                          {0x2032, ETHERTYPE_DOT1AD}, {0xa033});
         set_egress_tags(at.port1, tag_operations(vlan_ops_st::translate_2nd_tag), {}, {0x6034});
     },
     true},
    {"a tag popped and the next translated in, one popped out",
     [](const circuit_scene& at) {
         set_ingress_tags(at.port0, tag_operations(vlan_ops_st::pop_1_tag, vlan_ops_st::translate_1st_tag),
                          {50});
         set_egress_tags(at.port1, tag_operations(vlan_ops_st::pop_1_tag));
     },
     true},
    // And nothing else: not where a frame lacks the tags that the circuit out expects,
    {"a tag popped and the next translated in, two popped out",
     [](const circuit_scene& at) {
         set_ingress_tags(at.port0, tag_operations(vlan_ops_st::pop_1_tag, vlan_ops_st::translate_1st_tag),
                          {50});
         set_egress_tags(at.port1, tag_operations(vlan_ops_st::pop_2_tags));
     }},
    // nor with another feature.
    {"a tag popped in, QoS in",
     [](const circuit_scene& at) {
         set_ingress_tags(at.port0, tag_operations(vlan_ops_st::pop_1_tag));
         at.cp.write_tcam(TCAM_ID_QOS, 5, {tcam_match().then(qos_class_result(2))});
         apply_qos(at.port0, direction::in, 5);
     }},
    {"tags changed both ways, QoS out",
     [](const circuit_scene& at) {
         change_tags_both_ways(at);
         at.cp.write_tcam(TCAM_ID_QOS, 5, {tcam_match().then(qos_class_result(2))});
         apply_qos(at.port1, direction::out, 5);
     }},
    {"tags changed both ways, a circuit down",
     [](const circuit_scene& at) {
         change_tags_both_ways(at);
         at.port1.set_up(false);
     }},
    {"tags changed both ways, filtered out",
     [](const circuit_scene& at) {
         change_tags_both_ways(at);
         at.port1.set(out_f::efp_filtering_en, 1);
     }},
    {"tags changed both ways, mirrored out",
     [](const circuit_scene& at) {
         change_tags_both_ways(at);
         at.port1.set(out_f::span_en_bit, 1);
     }},
    {"a tag popped in, a spanning tree out",
     [](const circuit_scene& at) {
         set_ingress_tags(at.port0, tag_operations(vlan_ops_st::pop_1_tag));
         at.port1.set(out_f::punt_stp_1d, 1);
     }},
    {"a circuit down", [](const circuit_scene& at) { at.port1.set_up(false); }},
    {"an unbound circuit", [](const circuit_scene& at) { at.far_end.set(xid_log_f::unbound, 1); }},
    {"a pseudowire with a control word",
     [](const circuit_scene& at) {
         const nrldi_entry_st core = labelled_hop(at.cp, at.cp.path(at.port2, neighbour), 100, {200});
         connect_to(at.port0, add_pseudowire(at.cp, 900, at.cp.leaf_over({core}), true).raw());
     }},
    {"a bundle out",
     [](const circuit_scene& at) {
         connect_to(at.port0, add_circuit(at.cp, add_bundle(at.cp, 7, {at.port2.port, at.port3.port})).raw());
     }},
    {"a full queue",
     [](const circuit_scene& at) { at.cp.set_queue_limit(at.port1.port->default_queue(), 0); }},
    {"QoS out",
     [](const circuit_scene& at) {
         at.cp.write_tcam(TCAM_ID_QOS, 5, {tcam_match().then(qos_class_result(2))});
         apply_qos(at.port1, direction::out, 5);
     }},
    {"a spanning tree out", [](const circuit_scene& at) { at.port1.set(out_f::punt_stp_1d, 1); }},
    {"a circuit the spanning tree blocks",
     [](const circuit_scene& at) { at.far_end.set(xid_log_f::egr_stp_blocked, 1); }},
    {"a satellite port",
     [](const circuit_scene& at) {
         at.port1.set(port_f::satellite_port_flag, 1).set(port_f::sat_port_vlan_or_sat_id, 9);
     }},
};

INSTANTIATE_TEST_SUITE_P(Edges, PlainCrossConnectEdge, testing::ValuesIn(circuit_cases),
                         [](const auto& info) { return edge_case_name(info.param.name); });

}  // namespace
}  // namespace fwd
