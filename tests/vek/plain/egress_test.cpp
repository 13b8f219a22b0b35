// The egress half of the plain way, after an ingress that took the full way, against the two stage nodes:
// whatever the receiving interface's features did to a packet, and whatever its egress meets, it comes to
// the same frames, punts and counts both ways, and leaves its port in the same order.
#include "controlplane/classifiers.h"
#include "controlplane/gre.h"
#include "controlplane/mpls.h"
#include "support/both_ways.h"
#include "support/router.h"
#include "tables/uidb/ingress.h"

namespace fwd {
namespace {

using in_f = uidb_ing_l3_st;

struct scene {
    control_plane& cp;
    cp_interface &port0, &port1, &port2, &port3;
    cp_interface& vlan;  // on port3
    const cp_path& out;
};

struct featured_case {
    const char* name;
    std::function<void(const scene&)> make;
    bool taken = true;  // some packet's egress is taken in "vek-ingress"
};

// Where a packet of the frame takes the egress node, the rest of its flow follows it there, but other flows
// need not: so only a case that makes the egress of both port1 and the VLAN other than plain has none taken.

// A policy in on the receiving interface that only counts, so that every packet takes the full ingress.
void count_in(const scene& at) {
    at.cp.write_tcam(TCAM_ID_QOS, 3, {tcam_match().ip().then(qos_class_result(1))});
    apply_qos(at.port0, direction::in, 3);
    bind_qos_class(at.cp, at.port0, direction::in, 1, qos_class_entry(at.cp));
}

void permit_in(const scene& at, acl_rule_result permit) {
    at.cp.write_tcam(TCAM_ID_IPV4_ACL, 8,
                     {tcam_match().to("10.1.3.0/24").then(acl_deny(at.cp)), tcam_match().then(permit)});
    apply_acl(at.port0, direction::in, TCAM_ID_IPV4_ACL, 8);
}

void set_mtu(const cp_path& path, u16 mtu) {
    auto tx = path.tx;
    tx.set(tx_adj_st::l3_mtu, mtu);
}

class PlainEgress : public Router, public testing::WithParamInterface<featured_case> {
protected:
    explicit PlainEgress(const router_options& options = {}) : Router(options) {
        cp.route("10.0.0.0/16", cp.path(port0, neighbour));
        cp.route("2001:db8::/48", cp.path(port0, neighbour));
        cp.route("10.1.0.0/16", out);
        cp.route("2001:db8:1::/48", out);
        cp.route("10.5.0.0/16", cp.path(vlan, neighbour));
        cp.route("2001:db8:5::/48", cp.path(vlan, neighbour));
        cp.enable_punt(PUNT_TTL_EXCEEDED);
        cp.enable_punt(PUNT_IPV6_TOO_BIG);

        // Of two sources, of which uRPF refuses the second; of classes that the policies tell apart; some of
        // them expiring, and some of them long.
        for (u16 n = 0; n < 48; ++n) {
            const packet_options options{.ttl = u8(n % 12 == 11 ? 1 : 64),
                                         .tos = std::array<u8, 3>{0, 40, 0xb8}[n % 3],
                                         .src_port = u16(1000 + 37 * n),
                                         .payload = counting_bytes(18 + n % 4 * 200)};
            const bool refused = n % 7 == 6;
            const std::string to = std::to_string(n / 2 % 2 ? 5 : 1), subnet = std::to_string(n / 4 % 4);
            if (n % 4 == 3)
                frame.push_back(
                    ip_udp(refused ? "2001:db8:77::2" : "2001:db8::2", "2001:db8:" + to + "::2", options));
            else
                frame.push_back(
                    ip_udp(refused ? "192.0.2.9" : "10.0.0.2", "10." + to + "." + subnet + ".2", options));
            frame.back() = arriving(port0, frame.back());
        }
        // And last, one that arrives in a chain of buffers, with bytes behind it that are none of it, and is
        // fragmented where the MTU is 1500.
        frame.push_back(arriving(
            port0, ip_udp("10.0.0.2", "10.1.0.2", {.payload = counting_bytes(4000)}) + counting_bytes(9)));
    }

    scene at() { return {cp, port0, port1, port2, port3, vlan, out}; }

    // From a full policer and a clock that has moved on, so that each way meets the same state; in one
    // frame, or each packet `alone` in a frame of its own.
    forwarded_ways every_way(bool alone = false) {
        return forwarded_each_way([&] {
            advance(10);
            if (!alone) return std::vector{send(port0, frame)};
            std::vector<outcome> results;
            for (const frame_bytes& packet : frame) results.push_back(send(port0, packet));
            return results;
        });
    }

    void meets_the_case_as_the_two_nodes_do() {
        const featured_case& edge = GetParam();
        edge.make(at());
        const forwarded_ways seen = every_way();
        expect_same(seen);
        EXPECT_FALSE(seen.plain.sent.empty());
        EXPECT_EQ(seen.plain.egress_node_packets < seen.two_nodes.egress_node_packets, edge.taken);

        // Alone, each packet meets the pass whatever went before it in the frame.
        expect_same(every_way(true));
    }

    const cp_path out = cp.path(port1, neighbour);
    // Whose tags carry the class that the fabric header brings to the egress stage.
    cp_interface& vlan = cp.add_vlan(port3, 50);
    std::vector<frame_bytes> frame;
};

// With the traffic manager on, the packet goes from "vek-ingress" to "vek-tx", which queues it.
class PlainEgressToTrafficManager : public PlainEgress {
protected:
    PlainEgressToTrafficManager() : PlainEgress({.agent = " tm_enabled"}) {}
};

TEST_P(PlainEgress, MeetsTheIngressFeatureAsTheTwoNodesDo) { meets_the_case_as_the_two_nodes_do(); }

TEST_P(PlainEgressToTrafficManager, MeetsTheIngressFeatureAsTheTwoNodesDo) {
    meets_the_case_as_the_two_nodes_do();
    EXPECT_EQ(node_errors("vek-tm", "packets dropped due to failed enqueue"), 0U);
}

const featured_case featured_cases[] = {
    // What the ingress stage did.
    {"an access list in that permits", [](const scene& at) { permit_in(at, acl_permit(at.cp)); }},
    {"an access list in that logs and counts each rule",
     [](const scene& at) {
         permit_in(
             at, acl_permit(at.cp).set(acl_rule_result::log_punt, 1).set(acl_rule_result::per_ace_stats, 1));
     }},
    {"QoS in that marks",
     [](const scene& at) {
         at.cp.write_tcam(TCAM_ID_QOS, 3,
                          {tcam_match().ip().dscp(10).then(marking(qos_class_result(1), QOS_OPCODE_DSCP, 46)),
                           tcam_match().ip().then(qos_class_result(2))});
         apply_qos(at.port0, direction::in, 3);
         bind_qos_class(at.cp, at.port0, direction::in, 1, qos_class_entry(at.cp));
         bind_qos_class(at.cp, at.port0, direction::in, 2, qos_class_entry(at.cp));
     }},
    {"QoS in that polices",
     [](const scene& at) {
         at.cp.write_tcam(TCAM_ID_QOS, 3, {tcam_match().ip().then(qos_class_result(1))});
         apply_qos(at.port0, direction::in, 3);
         bind_qos_class(at.cp, at.port0, direction::in, 1,
                        qos_class_entry(at.cp).set(hvx_qos_hash_result_log_st::token_bucket,
                                                   add_policer(at.cp, 64, 1500, 128, 3000)));
     }},
    {"uRPF that refuses some",
     [](const scene& at) { at.port0.set(in_f::ipv4_rpf_check_bit, 1).set(in_f::ipv6_rpf_check_bit, 1); }},
    {"an access list, QoS and uRPF in",
     [](const scene& at) {
         permit_in(at, acl_permit(at.cp));
         count_in(at);
         at.port0.set(in_f::ipv4_rpf_check_bit, 1).set(in_f::ipv6_rpf_check_bit, 1);
     }},

    // What the egress stage meets, after an ingress that only counted.
    {"a leaf with two paths",
     [](const scene& at) {
         count_in(at);
         const cp_path other = at.cp.path(at.port2, neighbour);
         at.cp.route("10.1.0.0/16", {at.out, other});
         at.cp.route("2001:db8:1::/48", {at.out, other});
     }},
    {"an MTU above the longest packet",
     [](const scene& at) {
         count_in(at);
         set_mtu(at.out, 9000);
     }},
    {"an MTU that fragments some",
     [](const scene& at) {
         count_in(at);
         set_mtu(at.out, 400);
     }},
    {"access lists out",
     [](const scene& at) {
         count_in(at);
         for (const logical_tcam_id_e tcam : {TCAM_ID_IPV4_ACL, TCAM_ID_IPV6_ACL}) {
             at.cp.write_tcam(tcam, 9, {tcam_match().then(acl_permit(at.cp))});
             apply_acl(at.port1, direction::out, tcam, 9);
             apply_acl(at.vlan, direction::out, tcam, 9);
         }
     },
     false},
    {"QoS out",
     [](const scene& at) {
         count_in(at);
         at.cp.write_tcam(TCAM_ID_QOS, 5, {tcam_match().ip().then(qos_class_result(2))});
         for (cp_interface* interface : {&at.port1, &at.vlan}) {
             apply_qos(*interface, direction::out, 5);
             bind_qos_class(at.cp, *interface, direction::out, 2, qos_class_entry(at.cp));
         }
     },
     false},
    {"a recursive leaf",
     [](const scene& at) {
         count_in(at);
         at.cp.route("10.1.0.0/16", at.cp.leaf_over({labelled_hop(at.cp, at.out, 100, {200})}));
     }},
    // Whose group the egress stage chooses by the packet's forward class.
    {"a next hop shared out by forward class",
     [](const scene& at) {
         count_in(at);
         using f = nrldi_entry_st;
         const nrldi_entry_st groups =
             by_forward_class(at.cp, {{at.cp.path(at.port2, neighbour).load_entry()}, {at.out.load_entry()}});
         // With an adjacency of its own too, which the walk passes over.
         const nrldi_entry_st by_class =
             at.out.load_entry()
                 .set(f::pbts, 1)
                 .set(f::pbts_ldi::pbts_ldi_base, groups[f::pbts_ldi::pbts_ldi_base]);
         at.cp.route("10.1.0.0/16", at.cp.leaf_over({by_class}));
         at.cp.route("2001:db8:1::/48", at.cp.leaf_over({by_class}));
     }},
    {"an interface down",
     [](const scene& at) {
         count_in(at);
         at.port1.set_up(false);
     }},
    {"a full queue",
     [](const scene& at) {
         count_in(at);
         at.cp.set_queue_limit(at.port1.port->default_queue(), 0);
     }},
    {"an address of the router's own",
     [](const scene& at) {
         count_in(at);
         at.cp.receive("10.1.0.2");
         at.cp.receive("2001:db8:1::2");
     }},
};

INSTANTIATE_TEST_SUITE_P(Edges, PlainEgress, testing::ValuesIn(featured_cases),
                         [](const auto& info) { return edge_case_name(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Edges, PlainEgressToTrafficManager, testing::ValuesIn(featured_cases),
                         [](const auto& info) { return edge_case_name(info.param.name); });

// ---- Into a tunnel
//
// From a receiving interface that asks nothing, a packet into the tunnel takes the plain GRE head end from
// its start (vek/plain/gre.h); behind a policy in that only counts, the egress half after the full ingress.

// Whose far end lies behind port1, and into which the routes to port1 lead.
cp_tunnel into_tunnel(const scene& at, const tunnel_options& options = {"192.0.2.1", "198.51.100.1"}) {
    const cp_tunnel tunnel = add_tunnel(at.cp, options);
    at.cp.route("10.1.0.0/16", std::vector{tunnel.path});
    at.cp.route("2001:db8:1::/48", std::vector{tunnel.path});
    at.cp.route("198.51.100.0/24", at.out);
    return tunnel;
}

void permit_out(const scene& at, cp_interface& interface) {
    for (const logical_tcam_id_e tcam : {TCAM_ID_IPV4_ACL, TCAM_ID_IPV6_ACL}) {
        at.cp.write_tcam(tcam, 9, {tcam_match().then(acl_permit(at.cp))});
        apply_acl(interface, direction::out, tcam, 9);
    }
}

const featured_case tunnel_cases[] = {
    // The tunnel.
    {"a plain tunnel", [](const scene& at) { into_tunnel(at); }},
    {"a key",
     [](const scene& at) {
         into_tunnel(at).path.tx.set(tx_adj_st::gre::gre_key_present, 1).set(tx_adj_st::gre::gre_key, 77);
     }},
    {"IP in IP",
     [](const scene& at) {
         into_tunnel(at, {.local = "192.0.2.1", .remote = "198.51.100.1", .ip_in_ip = true});
     }},
    {"the payload's class and fragment flag reflected",
     [](const scene& at) {
         into_tunnel(at, {.local = "192.0.2.1", .remote = "198.51.100.1", .tos = {}, .df = {}});
     }},
    {"a transport in a VRF",
     [](const scene& at) {
         into_tunnel(at, {.local = "192.0.2.1", .remote = "198.51.100.1", .transport_vrf = 5});
         at.cp.route("198.51.100.0/24", at.out, 5);
     }},
    {"a tunnel's MTU that some exceed",
     [](const scene& at) { into_tunnel(at, {.local = "192.0.2.1", .remote = "198.51.100.1", .mtu = 400}); }},
    // Between the lengths of the tunnel's packets, of which the short ones come first: a later packet of a
    // way that the frame keeps brings a length of its own.
    {"a tunnel's MTU that the longer packets exceed",
     [](const scene& at) { into_tunnel(at, {.local = "192.0.2.1", .remote = "198.51.100.1", .mtu = 100}); }},
    {"an MTU where the far end lies that the longer packets exceed",
     [](const scene& at) {
         into_tunnel(at);
         set_mtu(at.out, 150);
     }},
    {"a tunnel over IPv6",
     [](const scene& at) {
         into_tunnel(at, {"2001:db8:a::1", "2001:db8:b::1"});
         at.cp.route("2001:db8:b::/48", at.out);
     }},
    {"a tunnel's interface down", [](const scene& at) { into_tunnel(at).interface.set_up(false); }},
    {"an access list out on the tunnel", [](const scene& at) { permit_out(at, into_tunnel(at).interface); }},
    {"a tunnel's adjacency that drops",
     [](const scene& at) { into_tunnel(at).path.tx.set(tx_adj_st::tx_drop, 1); }},
    {"a sub-interface's key for IPv4",
     [](const scene& at) {
         into_tunnel(at);
         at.port0.set(in_f::gre_multi_key, 0x0a0b0c0d).set(in_f::sub_gre_multikey_en, 1);
     }},

    // Where the ingress stage takes the packet into the tunnel, which the plain way then takes from the
    // packet's start: the tunnel's next hop and its receive adjacency.
    {"a tunnel's receive adjacency that drops",
     [](const scene& at) {
         auto rx = into_tunnel(at).path.rx;
         rx.set(rx_adj_st::rx_drop, 1);
     }},
    {"a tunnel's receive adjacency that punts",
     [](const scene& at) {
         auto rx = into_tunnel(at).path.rx;
         rx.set(rx_adj_st::rx_punt, 1);
     }},
    {"a tunnel's receive adjacency of another rack",
     [](const scene& at) {
         auto rx = into_tunnel(at).path.rx;
         rx.set(rx_adj_st::remote_rack, 1);
     }},
    {"a tunnel's next hop by its index",
     [](const scene& at) {
         using f = nrldi_entry_st;
         const cp_tunnel tunnel = into_tunnel(at);
         const auto by_index = tunnel.path.load_entry().set(f::nh_id_valid, 1).set(f::nhindex, 7);
         for (const char* prefix : {"10.1.0.0/16", "2001:db8:1::/48"})
             at.cp.route(prefix, at.cp.leaf_over({by_index}));
     }},
    {"a tunnel's next hop with a local label",
     [](const scene& at) {
         using f = nrldi_entry_st;
         const cp_tunnel tunnel = into_tunnel(at);
         const auto labelled =
             tunnel.path.load_entry().set(f::local_label_valid, 1).set(f::igp_local_label, 300);
         for (const char* prefix : {"10.1.0.0/16", "2001:db8:1::/48"})
             at.cp.route(prefix, at.cp.leaf_over({labelled}));
     }},
    {"two tunnels",
     [](const scene& at) {
         const cp_tunnel one = into_tunnel(at), other = add_tunnel(at.cp, {"192.0.2.1", "198.51.100.2"});
         for (const char* prefix : {"10.1.0.0/16", "2001:db8:1::/48"})
             at.cp.route(prefix, {one.path, other.path});
     }},
    // Each route its own steady way, counted for the frame: into two tunnels, and both into one.
    {"two routes into two tunnels",
     [](const scene& at) {
         into_tunnel(at);
         const cp_tunnel other = add_tunnel(at.cp, {"192.0.2.1", "198.51.100.2"});
         at.cp.route("10.5.0.0/16", std::vector{other.path});
         at.cp.route("2001:db8:5::/48", std::vector{other.path});
     }},
    {"two routes into one tunnel",
     [](const scene& at) {
         const cp_tunnel tunnel = into_tunnel(at);
         at.cp.route("10.5.0.0/16", std::vector{tunnel.path});
         at.cp.route("2001:db8:5::/48", std::vector{tunnel.path});
     }},
    {"two routes into two tunnels, of which the longer packets exceed one's MTU",
     [](const scene& at) {
         into_tunnel(at);
         const cp_tunnel other =
             add_tunnel(at.cp, {.local = "192.0.2.1", .remote = "198.51.100.2", .mtu = 100});
         at.cp.route("10.5.0.0/16", std::vector{other.path});
         at.cp.route("2001:db8:5::/48", std::vector{other.path});
     }},
    {"a tunnel and a path beside it",
     [](const scene& at) {
         const cp_tunnel tunnel = into_tunnel(at);
         for (const char* prefix : {"10.1.0.0/16", "2001:db8:1::/48"})
             at.cp.route(prefix, {tunnel.path, at.cp.path(at.port2, neighbour)});
     }},
    // And the far end's route, which the ingress stage walks by the payload's hash.
    {"a far end by one next hop",
     [](const scene& at) {
         into_tunnel(at);
         at.cp.route("198.51.100.0/24", std::vector{at.out});
     }},
    {"a far end whose receive adjacency drops",
     [](const scene& at) {
         into_tunnel(at);
         at.cp.route("198.51.100.0/24", std::vector{at.out});
         auto rx = at.out.rx;
         rx.set(rx_adj_st::rx_drop, 1);
     },
     true},  // the ingress stage ends the tunnel's packets; the others go on plainly
    {"a far end whose receive adjacency punts",
     [](const scene& at) {
         into_tunnel(at);
         at.cp.route("198.51.100.0/24", std::vector{at.out});
         auto rx = at.out.rx;
         rx.set(rx_adj_st::rx_punt, 1);
     },
     true},  // the ingress stage ends the tunnel's packets; the others go on plainly
    {"a far end by a next hop by its index",
     [](const scene& at) {
         using f = nrldi_entry_st;
         into_tunnel(at);
         at.cp.route("198.51.100.0/24",
                     at.cp.leaf_over({at.out.load_entry().set(f::nh_id_valid, 1).set(f::nhindex, 7)}));
     }},
    {"a far end discarded",
     [](const scene& at) {
         into_tunnel(at);
         at.cp.discard("198.51.100.0/24");
     },
     true},  // the ingress stage ends the tunnel's packets; the others go on plainly

    // The way to the far end.
    {"a far end over three paths",
     [](const scene& at) {
         into_tunnel(at);
         at.cp.route("198.51.100.0/24",
                     {at.out, at.cp.path(at.port2, neighbour), at.cp.path(at.port3, neighbour)});
     }},
    {"a far end behind tags",
     [](const scene& at) {
         into_tunnel(at);
         at.cp.route("198.51.100.0/24", at.cp.path(at.vlan, neighbour));
     }},
    {"an MTU where the far end lies that some exceed",
     [](const scene& at) {
         into_tunnel(at);
         set_mtu(at.out, 400);
     }},
    {"a far end behind a label",
     [](const scene& at) {
         into_tunnel(at);
         at.cp.route("198.51.100.0/24", at.cp.leaf_over({labelled_hop(at.cp, at.out, 100, {200})}));
     }},
    {"a far end with a local label",
     [](const scene& at) {
         using f = nrldi_entry_st;
         into_tunnel(at);
         at.cp.route("198.51.100.0/24",
                     at.cp.leaf_over(
                         {at.out.load_entry().set(f::local_label_valid, 1).set(f::igp_local_label, 300)}));
     }},
    {"a far end by a recursive route",
     [](const scene& at) {
         using f = r_ldi_entry_st;
         into_tunnel(at);
         const f path =
             f{}.set(f::is_nrldi, 1)
                 .set(f::num_paths, 1)
                 .set(f::next_ptr, at.cp.add_block<HVY_TID_NR_LDI>(std::vector{at.out.load_entry()}));
         at.cp.route("198.51.100.0/24", ip_leaf_st{}
                                            .set(ip_leaf_st::fwd, 1)
                                            .set(ip_leaf_st::recursive, 1)
                                            .set(ip_leaf_st::num_entry, 1)
                                            .set(ip_leaf_st::recursive_fwd_entry::rldi_index,
                                                 at.cp.add_block<HVY_TID_R_LDI>(std::vector{path})));
     }},
    {"a far end with no route",
     [](const scene& at) {
         into_tunnel(at);
         at.cp.withdraw("198.51.100.0/24");
     },
     true},  // the ingress stage ends the tunnel's packets; the others go on plainly
    {"a far end of the router's own",
     [](const scene& at) {
         into_tunnel(at);
         at.cp.receive("198.51.100.1");
     },
     true},  // the ingress stage ends the tunnel's packets; the others go on plainly
    {"a far end into another tunnel",
     [](const scene& at) {
         into_tunnel(at);
         at.cp.route("198.51.100.0/24", std::vector{add_tunnel(at.cp, {"192.0.2.1", "203.0.113.1"}).path});
     }},
    {"an access list out where the far end lies",
     [](const scene& at) {
         into_tunnel(at);
         permit_out(at, at.port1);
     }},
    {"an interface down where the far end lies",
     [](const scene& at) {
         into_tunnel(at);
         at.port1.set_up(false);
     }},
    {"a full queue where the far end lies",
     [](const scene& at) {
         into_tunnel(at);
         at.cp.set_queue_limit(at.port1.port->default_queue(), 0);
     }},
};

INSTANTIATE_TEST_SUITE_P(Tunnels, PlainEgress, testing::ValuesIn(tunnel_cases),
                         [](const auto& info) { return edge_case_name(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Tunnels, PlainEgressToTrafficManager, testing::ValuesIn(tunnel_cases),
                         [](const auto& info) { return edge_case_name(info.param.name); });

class PlainEgressBehindPolicy : public PlainEgress {};

TEST_P(PlainEgressBehindPolicy, MeetsTheTunnelAsTheTwoNodesDo) {
    count_in(at());
    meets_the_case_as_the_two_nodes_do();
}

INSTANTIATE_TEST_SUITE_P(Tunnels, PlainEgressBehindPolicy, testing::ValuesIn(tunnel_cases),
                         [](const auto& info) { return edge_case_name(info.param.name); });

// Behind a packet that the egress node takes, to be fragmented, each packet of its flow takes it too, and
// so leaves its port after it, as it came.
class PlainEgressOrder : public Router {};

TEST_F(PlainEgressOrder, KeepsAFlowInOrderBehindALongerWay) {
    const cp_path out = cp.path(port1, neighbour, 400);
    cp.route("10.1.0.0/16", out);
    count_in({cp, port0, port1, port2, port3, port3, out});
    std::vector<frame_bytes> frame;
    for (u16 n = 0; n < 12; ++n)
        frame.push_back(arriving(
            port0, ip_udp("10.0.0.2", "10.1.0.2", {.payload = counting_bytes(n % 4 == 1 ? 600 : 18 + n)})));
    std::map<way, std::vector<frame_bytes>> left;
    for (const way taken : {way::general_input, way::two_nodes, way::plain}) {
        const forwarded seen = forwarded_by(taken, [&] {
            std::vector results{send(port0, frame)};
            left[taken] = results.front().sent_on(port1);
            return results;
        });
        EXPECT_EQ(seen.egress_node_packets < frame.size(), taken == way::plain);
    }
    EXPECT_EQ(left[way::plain], left[way::two_nodes]);
    EXPECT_EQ(left[way::general_input], left[way::two_nodes]);
}

}  // namespace
}  // namespace fwd
