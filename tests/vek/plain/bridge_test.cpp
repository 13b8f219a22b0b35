// The plain bridged frame's pass against the two stage nodes, at the edge of each fact that makes a frame
// plain: where it fails, the frames take the two nodes, and where it holds, the pass; every way, the general
// input too, comes to the same frames, punts, metadata and counts. Each way bridges in a domain of its own,
// built, taught and changed alike before any sends, so that what the frames of one way learn the others
// meet afresh.
//
// The frames to a known address come in one burst, with no tag, one, two and seven, and one that carries
// what is not IP (and where the case says so, each of the first three followed by one to the address behind
// port 2, so that the pass meets each port out again and counts the one that it leaves); then each other kind
// alone, so that its own facts, not those of a frame before it, decide its way: to an unknown address, to the
// broadcast and a group, back to the port it came by, and from a source unknown, moved or a group's.
#include "controlplane/bridge.h"

#include "controlplane/classifiers.h"
#include "controlplane/mpls.h"
#include "support/both_ways.h"
#include "support/mac_notify.h"
#include "support/router.h"

namespace fwd {
namespace {

using in_f = uidb_ing_l2_st;
using out_f = uidb_egr_l2_st;
using port_f = uidb_global_egress_log_st;
using mac_entry_f = hvx_l2_np_ttf_fib_res_st;

constexpr mac_addr_t alice{2, 0, 0, 0, 0, 1}, bob{2, 0, 0, 0, 0, 2};   // behind port 0 and port 1
constexpr mac_addr_t carol{2, 0, 0, 0, 0, 3}, dave{2, 0, 0, 0, 0, 4};  // unknown, and behind port 2

struct bridge_scene {
    control_plane& cp;
    cp_bridge& bridge;
    cp_interface &port0, &port1, &port2, &port3;
    cp_xid &in, &out, &other;  // of port 0, port 1 and port 2
    // Beyond port 3, for every domain: a bundle, a pseudowire, and another domain's routed interface.
    const cp_xid &bundle, &pseudowire;
    const cp_interface& router;
};

struct bridge_case {
    const char* name;
    std::function<void(const bridge_scene&)> make;
    u64 plain = 0;          // the frames that take the pass
    double idle = 0;        // seconds between the teaching and the frames
    bool by_turns = false;  // the burst's frames with fewer tags go to port 1 and port 2 by turns
};

frame_bytes bridged(const mac_addr_t& to, const mac_addr_t& from, const std::vector<test_tag>& tags = {}) {
    return ethernet(to, from, ETHERTYPE_IPV4, ip_udp("10.0.0.1", "10.0.0.2", {.payload = counting_bytes(40)}),
                    tags);
}

class PlainBridgedEdge : public Router, public testing::WithParamInterface<bridge_case> {};

TEST_P(PlainBridgedEdge, TakesThePlainBridgedFrameAloneByThePlainWay) {
    const bridge_case& edge = GetParam();
    std::vector<frame_bytes> known;
    for (const std::vector<test_tag>& tags : {std::vector<test_tag>{},
                                              {{7}},
                                              {{1, ETHERTYPE_DOT1AD}, {2}},
                                              {{1}, {2}, {3}, {4}, {5}, {6}, {7}}}) {
        known.push_back(bridged(bob, alice, tags));
        if (edge.by_turns && tags.size() < 3) known.push_back(bridged(dave, alice, tags));
    }
    known.push_back(padded(ethernet(bob, alice, 0x88b5, counting_bytes(46))));
    const std::vector<frame_bytes> others = {
        bridged(carol, alice),
        bridged(broadcast_mac, alice),
        bridged({1, 0, 0x5e, 0, 0, 1}, alice),
        bridged(alice, alice),
        bridged(bob, carol),
        bridged(bob, dave),
        bridged(bob, {3, 0, 0, 0, 0, 5}),
    };

    const cp_xid bundle = add_circuit(cp, add_bundle(cp, 7, {port3.port}));
    const nrldi_entry_st core = labelled_hop(cp, cp.path(port3, neighbour), 100, {200});
    const cp_xid pseudowire = add_pseudowire(cp, 900, cp.leaf_over({core}));
    cp_bridge routed(cp, 6);
    const cp_interface& router = routed.add_router({2, 0, 0, 0, 0, 0x10});
    std::deque<cp_bridge> domains;
    std::deque<bridge_scene> scenes;
    for (const u32 id : {7, 8, 9}) {
        cp_bridge& bridge = domains.emplace_back(cp, id);
        cp_xid &in = bridge.add(port0), &out = bridge.add(port1), &other = bridge.add(port2);
        for (const auto& [port, station] : {std::pair{&port1, bob}, {&port0, alice}, {&port2, dave}})
            send(*port, bridged(broadcast_mac, station));
        scenes.push_back(
            {cp, bridge, port0, port1, port2, port3, in, out, other, bundle, pseudowire, router});
    }
    for (const bridge_scene& scene : scenes) edge.make(scene);
    settle();  // the agent has served the mailbox

    // The circuits enter domain 9 first, as its ports; then domains 8 and 7 again, a way in each.
    const auto send_frames = [&] {
        advance(10 + edge.idle);
        std::vector results{send(port0, known)};
        for (const frame_bytes& frame : others) results.push_back(send(port0, frame));
        return results;
    };
    const auto enter = [&](const bridge_scene& scene) {
        for (const auto& [circuit, port] :
             {std::pair{&port0, &scene.in}, {&port1, &scene.out}, {&port2, &scene.other}}) {
            circuit->l2_ingress.set(in_f::vpls_sxid, port->raw());
            circuit->set(in_f::vpls_bd_id, scene.bridge.domain.index);
        }
    };
    forwarded_ways seen;
    seen.general_input = forwarded_by(way::general_input, send_frames);
    enter(scenes[1]);
    seen.two_nodes = forwarded_by(way::two_nodes, send_frames);
    enter(scenes[0]);
    seen.plain = forwarded_by(way::plain, send_frames);
    expect_same(seen);
    EXPECT_EQ(seen.two_nodes.egress_node_packets - seen.plain.egress_node_packets, edge.plain)
        << "the frames of the pass";
}

const bridge_case bridge_cases[] = {
    {"a plain domain", [](const bridge_scene&) {}, 3},
    {"a static destination", [](const bridge_scene& at) { at.bridge.add_static(bob, at.out); }, 3},
    {"two ports out by turns", [](const bridge_scene&) {}, 6, 0, true},
    {"no learning in the domain",
     [](const bridge_scene& at) { at.bridge.domain.set(bd_log_f::learn_enable, 0); }, 5},
    {"no learning on the port", [](const bridge_scene& at) { at.in.set(xid_log_f::learn_enable, 0); }, 5},
    {"sources due a refresh", [](const bridge_scene&) {}, 2, 110},
    {"a destination moved to the port in", [](const bridge_scene& at) { at.bridge.add_static(bob, at.in); }},
    {"a filtered destination",
     [](const bridge_scene& at) {
         at.bridge.add_static(bob, at.out, mac_entry_f{}.set(mac_entry_f::filter, 1));
     }},
    {"the router's own address",
     [](const bridge_scene& at) {
         at.bridge.add_static(
             bob, at.out,
             mac_entry_f{}.set(mac_entry_f::bvi, 1).set(mac_entry_f::bvi_uidb_index, at.router.uidb_index));
     }},
    {"a flushed domain", [](const bridge_scene& at) { at.bridge.domain.set(bd_log_f::bd_learn_key, 1); }},
    // Told of by another card before the flush: the scan forgets only what this card learnt.
    {"a flushed port out",
     [](const bridge_scene& at) {
         notify_from_another_card(at.bridge.domain.index, bob, at.out.raw());
         at.out.set(xid_log_f::xid_learn_key, 1);
     }},
    {"a port out down", [](const bridge_scene& at) { at.port1.set(out_f::status_bit, 0); }},
    {"a port out unbound", [](const bridge_scene& at) { at.out.set(xid_log_f::unbound, 1); }},
    {"a port out the spanning tree blocks",
     [](const bridge_scene& at) { at.out.set(xid_log_f::egr_stp_blocked, 1); }},
    {"a port in the spanning tree blocks",
     [](const bridge_scene& at) { at.in.set(xid_log_f::ing_stp_blocked, 1); }},
    {"ports of a spanning-tree instance",
     [](const bridge_scene& at) {
         at.in.set(xid_log_f::msti_enabled, 1);
         at.out.set(xid_log_f::msti_enabled, 1);
     }},
    {"a port in that only learns", [](const bridge_scene& at) { at.in.set(xid_log_f::learn_only, 1); }},
    {"one split-horizon group",
     [](const bridge_scene& at) {
         at.in.set(xid_log_f::split_horizon_group, 1);
         at.out.set(xid_log_f::split_horizon_group, 1);
     }},
    {"snooping in", [](const bridge_scene& at) { at.port0.set(in_f::igmp_snoop_en_bit, 1); }},
    {"tags changed in",
     [](const bridge_scene& at) { set_ingress_tags(at.port0, tag_operations(vlan_ops_st::pop_1_tag)); }},
    {"tags changed out",
     [](const bridge_scene& at) {
         set_egress_tags(at.port1, tag_operations(vlan_ops_st::push_1_tag), {20});
     }},
    {"QoS out",
     [](const bridge_scene& at) {
         at.cp.write_tcam(TCAM_ID_QOS, 5, {tcam_match().then(qos_class_result(2))});
         apply_qos(at.port1, direction::out, 5);
     }},
    {"a spanning tree punted out", [](const bridge_scene& at) { at.port1.set(out_f::punt_stp_1d, 1); }},
    {"a full queue",
     [](const bridge_scene& at) { at.cp.set_queue_limit(at.port1.port->default_queue(), 0); }},
    {"a satellite port",
     [](const bridge_scene& at) {
         at.port1.set(port_f::satellite_port_flag, 1).set(port_f::sat_port_vlan_or_sat_id, 9);
     }},
    {"a bundle out", [](const bridge_scene& at) { at.bridge.add_static(bob, at.bridge.add(at.bundle)); }},
    {"a pseudowire out",
     [](const bridge_scene& at) { at.bridge.add_static(bob, at.bridge.add(at.pseudowire)); }},
};

INSTANTIATE_TEST_SUITE_P(Edges, PlainBridgedEdge, testing::ValuesIn(bridge_cases),
                         [](const auto& info) { return edge_case_name(info.param.name); });

}  // namespace
}  // namespace fwd
