// The plain routed packet against the two stage nodes, and the plain input against the general decode,
// with one more feature at each step: whatever a packet meets, it comes to the same frames, punts and counts
// every way.
#include <array>
#include <functional>
#include <numeric>
#include <random>

#include <arpa/inet.h>

#include <fmt/format.h>

#include "controlplane/circuits.h"
#include "controlplane/classifiers.h"
#include "controlplane/gre.h"
#include "controlplane/monitors.h"
#include "controlplane/mpls.h"
#include "support/both_ways.h"
#include "support/ring_port.h"
#include "support/router.h"
#include "tables/adjacency/physical.h"
#include "tables/memory.h"
#include "tables/policer/records.h"
#include "tables/port/physical.h"
#include "tables/rpf/logical.h"
#include "tables/uidb/egress.h"
#include "tables/uidb/ingress.h"
#include "vek/plain/plain.h"

namespace fwd {
namespace {

using in_f = uidb_ing_l3_st;

class Plain : public Router {
protected:
    explicit Plain(const router_options& options = {}) : Router(options) {
        const cp_path other = cp.path(port2, neighbour, 600);
        cp.route("10.1.0.0/16", out);
        cp.route("2001:db8:1::/48", out);
        cp.route("10.2.0.0/16", {out, other});
        cp.route("2001:db8:2::/48", {out, other});
        cp.route("198.51.100.0/24", cp.path(port3, neighbour));
        cp.route("10.3.0.0/16", {add_tunnel(cp, {"192.0.2.1", "198.51.100.1", 7}).path});
        cp.route("10.4.0.0/16", cp.leaf_over({labelled_hop(cp, out, 100, {200})}));
        cp.route("10.0.0.0/16", cp.path(port0, neighbour));
        cp.enable_punt(PUNT_TTL_EXCEEDED);
        cp.enable_punt(PUNT_IPv4_OPTIONS);
        cp.enable_punt(PUNT_IPV6_TOO_BIG);

        for (u16 n = 0; n < 48; ++n) {
            const packet_options options{.ttl = u8(n % 16 == 15   ? 1
                                                   : n % 16 == 14 ? 2
                                                                  : 64),
                                         .tos = u8(n % 5 == 0 ? 40 : 0),
                                         .src_port = u16(1000 + 37 * n),
                                         .payload = counting_bytes(18 + n % 3 * 300),
                                         .router_alert = n % 23 == 22};
            const std::string source = "10.0." + std::to_string(n % 5) + ".2";
            if (n % 4 == 3)
                frame.push_back(ip_udp("2001:db8::" + std::to_string(n % 6 + 2),
                                       "2001:db8:" + std::to_string(1 + n / 4 % 2) + "::2", options));
            else
                frame.push_back(ip_udp(source, "10." + std::to_string(1 + n % 5) + ".0.2", options));
            frame.back() = arriving(port0, frame.back());
        }
    }

    // From a full policer and a clock that has moved on, so that each way meets the same state. After a
    // packet that takes the longer way, the rest of its flow in the frame takes it too: each packet is then
    // sent in a frame of its own, so that the pass meets every one of them.
    // `after_each` is called once the frame, and once the packets alone, have been sent, each way.
    forwarded_ways every_way(const std::function<void()>& after_each = [] {}) {
        return forwarded_each_way([&] {
            advance(10);
            std::vector results{send(port0, frame)};
            after_each();
            for (const frame_bytes& packet : frame) results.push_back(send(port0, packet));
            after_each();
            return results;
        });
    }

    void meets_every_feature_as_the_two_nodes_do();

    const cp_path out = cp.path(port1, neighbour);
    std::vector<frame_bytes> frame;
};

// With the traffic manager on, the plain packet goes from "vek-ingress" to "vek-tx", which queues it.
class PlainToTrafficManager : public Plain {
protected:
    PlainToTrafficManager() : Plain({.agent = " tm_enabled"}) {}
};

void Plain::meets_every_feature_as_the_two_nodes_do() {
    const auto deny_grouped = [&](u16 acl) {
        cp.write_tcam(TCAM_ID_IPV4_ACL, acl,
                      {tcam_match().to("10.2.0.0/16").then(acl_deny(cp)), tcam_match().then(acl_permit(cp))});
        return acl;
    };
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"none", [] {}},
        // The longest IPv4 packet is 646 bytes, and the longest IPv6 packet 666.
        {"an MTU at the longest IPv4 packet",
         [&] {
             auto tx = out.tx;
             tx.set(tx_adj_st::l3_mtu, 646);
         }},
        {"an MTU a byte short of it",
         [&] {
             auto tx = out.tx;
             tx.set(tx_adj_st::l3_mtu, 645);
         }},
        {"an access list out", [&] { apply_acl(port1, direction::out, TCAM_ID_IPV4_ACL, deny_grouped(7)); }},
        {"QoS out with a policer",
         [&] {
             cp.write_tcam(TCAM_ID_QOS, 5, {tcam_match().ip().dscp(10).then(qos_class_result(2))});
             apply_qos(port1, direction::out, 5);
             bind_qos_class(cp, port1, direction::out, 2,
                            qos_class_entry(cp).set(hvx_qos_hash_result_log_st::token_bucket,
                                                    add_policer(cp, 64, 1500, 128, 3000)));
         }},
        {"flow records out", [&] { sample_flows(port2, direction::out); }},
        {"a mirror out", [&] { mirror(cp, port2, direction::out, add_circuit(cp, cp.add_vlan(port3, 50))); }},
        {"a trace", [&] { run("trace add dpdk-input 9"); }},
        {"flow records in", [&] { sample_flows(port0, direction::in); }},
        {"uRPF", [&] { port0.set(in_f::ipv4_rpf_check_bit, 1).set(in_f::ipv6_rpf_check_bit, 1); }},
        {"an access list in", [&] { apply_acl(port0, direction::in, TCAM_ID_IPV4_ACL, deny_grouped(8)); }},
        {"an access list out where the tunnel leads",
         [&] { apply_acl(port3, direction::out, TCAM_ID_IPV4_ACL, deny_grouped(7)); }},
    };
    for (const auto& [feature, add] : steps) {
        add();
        SCOPED_TRACE(feature);
        const forwarded_ways seen = every_way();
        expect_same(seen);
        EXPECT_FALSE(seen.plain.sent.empty());
        if (feature == std::string_view("none")) {
            EXPECT_LT(seen.plain.egress_node_packets, seen.two_nodes.egress_node_packets);
        }
    }
    // With features on the receiving interface, no packet takes the racetrack, and so none the plain way; and
    // with features where each packet leaves, none the egress half.
    const forwarded_ways seen = every_way();
    EXPECT_EQ(seen.plain.egress_node_packets, seen.two_nodes.egress_node_packets);
}

TEST_F(Plain, MeetsEveryFeatureAsTheTwoNodesDo) { meets_every_feature_as_the_two_nodes_do(); }

TEST_F(PlainToTrafficManager, MeetsEveryFeatureAsTheTwoNodesDo) {
    meets_every_feature_as_the_two_nodes_do();
    EXPECT_EQ(node_errors("vek-tm", "packets dropped due to failed enqueue"), 0U);
    EXPECT_GT(node_errors("vek-tm", "packets enqueued"), 0U);
}

// An access list in, the receiving interface's only feature: whatever its lines do to the packets of the
// mixed frame (count them, deny them, log them, or miss them), and wherever the packets then go (a group of
// two paths, a tunnel, a label), they come out every way as by the two nodes; the packets that its lines only
// count take the plain way.
TEST_F(Plain, MeetsAnAccessListInAsTheTwoNodesDo) {
    cp.enable_punt(PUNT_ACL_LOG);
    cp.enable_punt(PUNT_ACL_DENY);
    const auto logged = [&] { return acl_permit(cp).set(acl_rule_result::log_punt, 1); };
    const std::pair<const char*, std::vector<superkey_vmr_t>> lists[] = {
        {"that permits all", {tcam_match().then(acl_permit(cp))}},
        {"that denies some, logs some and permits the rest",
         {tcam_match().to("10.2.0.0/16").then(acl_deny(cp)), tcam_match().from("10.0.3.0/24").then(logged()),
          tcam_match().protocol(IP_PROTO_UDP).src_port(1000 + 37 * 5).then(acl_deny(cp)),
          tcam_match().then(acl_permit(cp))}},
        {"that denies and logs some",
         {tcam_match().to("10.3.0.0/16").then(acl_deny(cp).set(acl_rule_result::log_punt, 1)),
          tcam_match().then(acl_permit(cp))}},
        {"that names only some", {tcam_match().to("10.1.0.0/16").then(acl_permit(cp))}},
    };
    for (const auto& [list, lines] : lists) {
        SCOPED_TRACE(std::string("a list ") + list);
        cp.write_tcam(TCAM_ID_IPV4_ACL, 8, lines);
        apply_acl(port0, direction::in, TCAM_ID_IPV4_ACL, 8);
        const forwarded_ways seen = every_way();
        expect_same(seen);
        EXPECT_LT(seen.plain.egress_node_packets, seen.two_nodes.egress_node_packets);
    }
}

// What a policer holds that its packets took from it: its buckets, but not the time it last filled them.
std::pair<i64, i64> tokens_of(hvx_lptr_t policer) {
    const auto* const entry =
        table_entry<DYN_POLICER_STR, policer_read_response_type_st>(policer[hvx_lptr_t::index]);
    return entry ? std::pair{entry->current_bucket, entry->extended_bucket} : std::pair<i64, i64>{};
}

// An access list, a QoS policy and a reverse-path check in, the receiving interface's features, each added in
// turn: whatever the check makes of the sources (a route that leads back, one that leads elsewhere in strict
// mode, none at all), and whatever the policy does to each source's packets of the mixed frame (polices them
// and marks each colour its own way, marks them unpoliced, polices them by a class that may drop them, gives
// them a class that has no entry here, or misses them), they come out every way as by the two nodes, and the
// policers hold the same tokens after the frame and after the packets alone. The packets whose source passes
// and whose class cannot drop them take the plain way.
TEST_F(Plain, MeetsQosAndAReversePathCheckInAsTheTwoNodesDo) {
    using entry_f = hvx_qos_hash_result_log_st;
    using class_f = qos_rule_result;
    constexpr u8 drop = 2;
    // To the plain route, from each source that the policy tells apart, and from one without a route.
    for (u16 n = 0; n < 16; ++n) {
        const std::string source = n < 4 ? "192.0.2.9" : "10.0." + std::to_string(n % 4 + 1) + ".2";
        frame.push_back(arriving(
            port0, ip_udp(source, "10.1.0.2", {.src_port = u16(3000 + n), .payload = counting_bytes(300)})));
    }

    const hvx_lptr_t marking_policer = add_policer(cp, 8, 2500, 16, 5000),
                     dropping_policer = add_policer(cp, 8, 1000, 16, 2000);
    const auto by_colour = marking(marking(marking(qos_class_result(1), QOS_OPCODE_DSCP, 46, colour::conform),
                                           QOS_OPCODE_DSCP, 26, colour::exceed),
                                   QOS_OPCODE_DSCP, 12, colour::violate)
                               .set(class_f::flags_policer, 1);
    const auto dropping =
        qos_class_result(3)
            .set(class_f::flags_policer, 1)
            .set(class_f::policer_action / qos_policer_action_log_st::policer_violate_action, drop);
    cp.write_tcam(TCAM_ID_QOS, 6,
                  {tcam_match().from("10.0.1.0/24").then(dropping),
                   tcam_match().from("10.0.2.0/24").then(marking(qos_class_result(4), QOS_OPCODE_DSCP, 20)),
                   tcam_match().ip().dscp(10).then(by_colour),
                   tcam_match().from("10.0.0.0/22").then(marking(qos_class_result(2), QOS_OPCODE_DSCP, 18))});
    bind_qos_class(cp, port0, direction::in, 1,
                   qos_class_entry(cp).set(entry_f::token_bucket, marking_policer));
    bind_qos_class(cp, port0, direction::in, 2, qos_class_entry(cp));
    bind_qos_class(cp, port0, direction::in, 3,
                   qos_class_entry(cp).set(entry_f::token_bucket, dropping_policer));

    auto list = cp.add<HVY_TID_RPF_STRICT>(rpf_entry_st{}.set(rpf_entry_st::uidb_index[0], port1.uidb_index));
    const struct {
        const char* feature;
        std::function<void()> add;
        bool plain_takes;
    } steps[] = {
        {"a QoS policy", [&] { apply_qos(port0, direction::in, 6); }, true},
        {"and an access list",
         [&] {
             cp.write_tcam(
                 TCAM_ID_IPV4_ACL, 8,
                 {tcam_match().to("10.2.0.0/16").then(acl_deny(cp)), tcam_match().then(acl_permit(cp))});
             apply_acl(port0, direction::in, TCAM_ID_IPV4_ACL, 8);
         },
         true},
        {"and a loose reverse-path check", [&] { port0.set(in_f::ipv4_rpf_check_bit, 1); }, true},
        {"a strict one, the sources' route listing another interface",
         [&] {
             port0.set(in_f::ipv4_rpf_strict_bit, 1);
             cp.route("10.0.0.0/16",
                      cp.path(port0, neighbour).leaf().set(ip_leaf_st::urpf_ptr, list.handle()));
         },
         false},
        // And one source's own route listing none, so that the frame's sources pass and fail in turn.
        {"listing this one too",
         [&] {
             list.set(rpf_entry_st::uidb_index[7], port0.uidb_index);
             cp.route("10.0.4.0/24", cp.path(port2, neighbour));
         },
         true},
        {"no policy", [&] { port0.set(in_f::qos_en_bit, 0); }, true},
    };
    for (const auto& [feature, add, plain_takes] : steps) {
        add();
        SCOPED_TRACE(feature);
        std::vector<std::pair<i64, i64>> tokens;
        const forwarded_ways seen = every_way([&] {
            tokens.push_back(tokens_of(marking_policer));
            tokens.push_back(tokens_of(dropping_policer));
        });
        expect_same(seen);
        ASSERT_EQ(tokens.size(), 12U);
        for (size_t n = 0; n < 4; ++n) {
            EXPECT_EQ(tokens[8 + n], tokens[n]) << "the policers after the general input";
            EXPECT_EQ(tokens[8 + n], tokens[4 + n]) << "the policers after the two nodes";
        }
        if (plain_takes) {
            EXPECT_LT(seen.plain.egress_node_packets, seen.two_nodes.egress_node_packets);
        }
    }
}

// A frame whose every packet brings a source and a class that the one before did not, so that what the
// frame keeps of the sources that passed and of the classes met gives up midway, then packets that return
// to one source and class: each comes out every way as by the two nodes.
TEST_F(Plain, MeetsNewSourcesAndClassesPacketAfterPacketAsTheTwoNodesDo) {
    std::vector<superkey_vmr_t> lines;
    for (u8 n = 0; n < 4; ++n) {
        lines.push_back(tcam_match().ip().dscp(u8(8 + n)).then(
            marking(qos_class_result(u16(1 + n)), QOS_OPCODE_DSCP, u8(18 + n))));
        bind_qos_class(cp, port0, direction::in, u16(1 + n), qos_class_entry(cp));
    }
    cp.write_tcam(TCAM_ID_QOS, 6, lines);
    apply_qos(port0, direction::in, 6);
    port0.set(in_f::ipv4_rpf_check_bit, 1);
    frame.clear();
    for (u16 n = 0; n < 96; ++n) {
        const u16 net = n < 64 ? n : 7;
        if (n < 64) cp.route("10.50." + std::to_string(net) + ".0/24", cp.path(port0, neighbour));
        const packet_options options{.tos = u8((8 + (n < 64 ? n % 4 : 1)) << 2), .src_port = u16(1000 + n)};
        frame.push_back(arriving(port0, ip_udp("10.50." + std::to_string(net) + ".2", "10.1.0.2", options)));
    }
    const forwarded_ways seen = every_way();
    expect_same(seen);
    EXPECT_EQ(seen.plain.egress_node_packets, 0U);
}

// A QoS policy on a tagged interface, whose classes go by the received tag's priority and mark the packet's
// class and internal group: the packets leave an untagged interface and one of two tags, whose priorities
// come from the marks, every way as by the two nodes.
TEST_F(Plain, MeetsQosOnTaggedInterfacesAsTheTwoNodesDo) {
    cp_interface& in = cp.add_vlan(port0, 5);
    const cp_interface& tagged = cp.add_vlan(port1, {100, 200, true});
    cp.route("10.6.0.0/16", cp.path(tagged, neighbour));
    cp.write_tcam(
        TCAM_ID_QOS, 6,
        {tcam_match()
             .with(superkey_t::outer_vlan / hvx_tcam_vlan_st::cos, 3, 7)
             .then(marking(marking(qos_class_result(1), QOS_OPCODE_QOS_GROUP, 12), QOS_OPCODE_DSCP, 46)),
         tcam_match().then(marking(qos_class_result(2), QOS_OPCODE_PRECEDENCE, 5))});
    apply_qos(in, direction::in, 6);
    bind_qos_class(cp, in, direction::in, 1, qos_class_entry(cp));
    bind_qos_class(cp, in, direction::in, 2, qos_class_entry(cp));
    in.set(in_f::ipv4_rpf_check_bit, 1);
    frame.clear();
    for (u16 n = 0; n < 24; ++n) {
        const packet_options options{.tos = u8(n % 3 * 0x48), .src_port = u16(1000 + n)};
        const auto packet = ip_udp("10.0.0.2", n % 2 ? "10.6.0.2" : "10.1.0.2", options);
        frame.push_back(
            arriving(port0, packet, {.tags = {{u16((n % 4 == 1 ? 0x6000 : n % 4 * 0x2000) | 5)}}}));
    }
    const forwarded_ways seen = every_way();
    expect_same(seen);
    EXPECT_EQ(seen.plain.sent.size(), frame.size() * 2);
    EXPECT_EQ(seen.plain.egress_node_packets, 0U);
}

// The same list where its lines match on what the packet's own header holds beyond its addresses (the
// ports, which a later fragment does not carry, and the TTL and class it came with), on an interface in a
// VRF whose routes differ from the global table's, with fragments, a packet of TTL 0 and one for a group.
TEST_F(Plain, MeetsAnAccessListInAVrfAsTheTwoNodesDo) {
    constexpr u32 vrf = 5;
    cp.route("10.1.0.0/16", cp.path(port2, neighbour), vrf);
    cp.route("10.2.0.0/16", out, vrf);
    cp.enable_punt(PUNT_ACL_LOG);
    cp.enable_punt(PUNT_ACL_DENY);
    cp.write_tcam(
        TCAM_ID_IPV4_ACL, 8,
        {tcam_match().protocol(IP_PROTO_UDP).dst_port(2001).then(acl_deny(cp)),
         tcam_match().protocol(IP_PROTO_UDP).src_port(1001).then(acl_permit(cp)),
         tcam_match().dscp(10).then(acl_deny(cp)), tcam_match().to("10.2.0.0/16").then(acl_permit(cp))});
    apply_acl(port0, direction::in, TCAM_ID_IPV4_ACL, 8);
    for (const u32 table : {0U, vrf}) {
        SCOPED_TRACE(fmt::format("the interface in VRF {}", table));
        port0.set(in_f::table_id, table);
        frame.clear();
        for (const packet_options& options :
             {packet_options{}, packet_options{.src_port = 1001},
              packet_options{.src_port = 1001, .dst_port = 2001},
              packet_options{.src_port = 1001, .fragment = 0x2000},
              packet_options{.src_port = 1001, .fragment = 0x0010},
              packet_options{.ttl = 0, .src_port = 1001}, packet_options{.ttl = 1, .src_port = 1001},
              packet_options{.tos = 40, .src_port = 1001}})
            for (const char* to : {"10.1.0.2", "10.2.0.2", "224.1.1.1", "10.9.0.2"})
                frame.push_back(arriving(port0, ip_udp("10.0.0.2", to, options)));
        const forwarded_ways seen = every_way();
        expect_same(seen);
        EXPECT_LT(seen.plain.egress_node_packets, seen.two_nodes.egress_node_packets);
    }
}

// A port whose untagged interface has the list and whose tagged one has no feature: a frame that mixes them
// turns from one interface to the other at each packet, and each packet's counts fall to its own.
TEST_F(Plain, MeetsAnAccessListOnOneOfAPortsInterfacesAsTheTwoNodesDo) {
    cp_interface& tagged = cp.add_vlan(port0, 100);
    cp.route("10.9.0.0/16", cp.path(tagged, neighbour));
    cp.write_tcam(TCAM_ID_IPV4_ACL, 8,
                  {tcam_match().to("10.2.0.0/16").then(acl_deny(cp)), tcam_match().then(acl_permit(cp))});
    apply_acl(port0, direction::in, TCAM_ID_IPV4_ACL, 8);
    run("show dpa baf");
    frame.clear();
    for (u16 n = 0; n < 40; ++n) {
        const cp_interface& in = n % 3 == 1 ? tagged : port0;
        frame.push_back(
            arriving(in, ip_udp("10.0.0." + std::to_string(2 + n % 4), n % 5 == 4 ? "10.2.0.2" : "10.1.0.2",
                                {.src_port = u16(1000 + n)})));
    }
    const forwarded_ways seen = forwarded_each_way([&] {
        std::vector results{send(port0, frame)};
        for (const frame_bytes& packet : frame) results.push_back(send(port0, packet));
        return results;
    });
    expect_same(seen);
    EXPECT_LT(seen.plain.egress_node_packets, seen.two_nodes.egress_node_packets);
}

// A route that changes between two frames, and an interface that goes down and up: each frame takes the way
// that its route then has. Each change takes new leaves, which the memo of the second run names: the metadata
// are compared but for them.
// A route changed between frames leaves the buffers' memos as each way left them: each way sends as many
// buffers, and comes to the same but for those.
void expect_same_but_memos(forwarded_ways& seen) {
    for (forwarded* other : {&seen.plain, &seen.general_input}) {
        EXPECT_EQ(other->metadata.size(), seen.two_nodes.metadata.size());
        other->metadata.clear();
    }
    seen.two_nodes.metadata.clear();
    expect_same(seen);
}

TEST_F(Plain, FollowsARouteChangedBetweenFrames) {
    const cp_path other = cp.path(port2, neighbour);
    const auto send_around_changes = [&] {
        advance(10);
        std::vector results{send(port0, frame)};
        cp.route("10.1.0.0/16", {out, other});
        cp.route("2001:db8:1::/48", other);
        results.push_back(send(port0, frame));
        port1.set_up(false);
        results.push_back(send(port0, frame));
        port1.set_up(true);
        cp.route("10.1.0.0/16", out);
        cp.route("2001:db8:1::/48", out);
        return results;
    };
    forwarded_ways seen = forwarded_each_way(send_around_changes);
    expect_same_but_memos(seen);
    EXPECT_LT(seen.plain.egress_node_packets, seen.two_nodes.egress_node_packets);
}

// The input node's pass takes the ways that the thread's frame before found while the entries that they
// were found from hold as they were, however they were written: here the neighbour's address and the
// port's own behind the control plane's back, each put back after a frame, and then the adjacency's MTU by
// the control plane for a frame, between frames of plain packets of both families that would otherwise keep
// their ways. Each frame comes to what the two nodes make of it.
TEST_F(Plain, TakesTheWaysOfTheFrameBeforeOnlyWhileTheirEntriesHold) {
    std::vector<frame_bytes> plain_frame;
    for (u16 n = 0; n < 12; ++n)
        plain_frame.push_back(arriving(
            port0, n % 3 == 2 ? ip_udp("2001:db8::2", "2001:db8:1::2", {.src_port = u16(1000 + n)})
                              : ip_udp("10.0.0.2", "10.1.0.2",
                                       {.src_port = u16(1000 + n), .payload = counting_bytes(18 + 40 * n)})));
    u8* const adjacency = table_entry_bytes(TX_ADJ_STR, out.tx.index).data();
    u8* const port =
        table_entry_bytes(EGR_PORT_STR,
                          u32((*table_entry<EGR_UIDB_STR>(port1.uidb_index))[uidb_egr_st::port_id]))
            .data();
    const auto send_around_writes = [&] {
        std::vector results{send(port0, plain_frame), send(port0, plain_frame)};
        for (u8* const written : {adjacency + 9, port + 5}) {
            *written ^= 1;
            results.push_back(send(port0, plain_frame));
            *written ^= 1;
            results.push_back(send(port0, plain_frame));
        }
        auto tx = out.tx;
        tx.set(tx_adj_st::l3_mtu, 300);
        results.push_back(send(port0, plain_frame));
        out.tx.write();
        return results;
    };
    const forwarded_ways seen = forwarded_each_way(send_around_writes);
    expect_same(seen);
    EXPECT_LT(seen.plain.egress_node_packets, seen.two_nodes.egress_node_packets);
}

// The ways that a frame takes from the one before are the leaves' alone: frames that come by turns from an
// interface with no feature and from one whose access list denies some of the same leaves' packets, and
// whose lists change between frames, each come to what the two nodes make of them.
TEST_F(Plain, TakesTheWaysOfTheFrameBeforeWhateverInterfaceTheNextComesBy) {
    std::vector<frame_bytes> from_one, from_other;
    for (u16 n = 0; n < 12; ++n) {
        const frame_bytes packet =
            ip_udp("10.0.0.2", n % 2 ? "10.1.0.2" : "10.2.0.2",
                   {.src_port = u16(1000 + n), .payload = counting_bytes(18 + 40 * n)});
        from_one.push_back(arriving(port0, packet));
        from_other.push_back(arriving(port3, packet));
    }
    const auto deny = acl_deny(cp), permit = acl_permit(cp);
    const auto denying = [&](const char* destinations) {
        cp.write_tcam(TCAM_ID_IPV4_ACL, 9,
                      {tcam_match().to(destinations).then(deny), tcam_match().then(permit)});
    };
    denying("10.1.0.0/16");
    apply_acl(port3, direction::in, TCAM_ID_IPV4_ACL, 9);
    const auto send_by_turns = [&] {
        std::vector<outcome> results;
        for (int turn = 0; turn < 3; ++turn) {
            results.push_back(send(port0, from_one));
            results.push_back(send(port0, from_one));
            results.push_back(send(port3, from_other));
            results.push_back(send(port0, from_one));
            denying(turn % 2 ? "10.1.0.0/16" : "10.2.0.0/16");
        }
        denying("10.1.0.0/16");
        return results;
    };
    const forwarded_ways seen = forwarded_each_way(send_by_turns);
    expect_same(seen);
    EXPECT_LT(seen.plain.egress_node_packets, seen.two_nodes.egress_node_packets);
}

// The ways that a frame takes from the one before ask their queue's fill again: frames of plain packets
// before, while and after their queue is full, first by its length and then by its limit, each come to what
// the two nodes make of them, and the packets of a full queue are dropped.
TEST_F(Plain, TakesTheWaysOfTheFrameBeforeWithTheirQueuesFillNow) {
    std::vector<frame_bytes> plain_frame;
    for (u16 n = 0; n < 12; ++n)
        plain_frame.push_back(
            arriving(port0, ip_udp("10.0.0.2", "10.1.0.2",
                                   {.src_port = u16(1000 + n), .payload = counting_bytes(18 + 40 * n)})));
    const egress_port_st& port =
        *table_entry<EGR_PORT_STR>(u32((*table_entry<EGR_UIDB_STR>(port1.uidb_index))[uidb_egr_st::port_id]));
    wred_q_tbl_result_st& queue = *table_entry<WRED_STR>(port[egress_port_st::egr_def_qid]);
    const auto send_around_fills = [&] {
        std::vector results{send(port0, plain_frame), send(port0, plain_frame)};
        const u32 was = queue.iqlen;
        queue.iqlen = queue.q_th;
        results.push_back(send(port0, plain_frame));
        results.push_back(send(port0, plain_frame));
        queue.iqlen = was;
        results.push_back(send(port0, plain_frame));
        const u32 limit = queue.q_th;
        queue.q_th = 0;
        results.push_back(send(port0, plain_frame));
        queue.q_th = limit;
        results.push_back(send(port0, plain_frame));
        return results;
    };
    const forwarded_ways seen = forwarded_each_way(send_around_fills);
    expect_same(seen);
    EXPECT_EQ(seen.plain.sent.size(), 4 * plain_frame.size());
    EXPECT_LT(seen.plain.egress_node_packets, seen.two_nodes.egress_node_packets);
}

// The lookup of the input node's pass notes beside each leaf the slot of its way, for the frame's later
// packets of it. Here frames whose packets alternate between the ways of four leaves, two of which lead by
// one path, and some of one leaf by two /24s, come to what the two nodes make of them: frame after frame,
// across a route moved to another path, one whose /24 a longer route then splits, and a leaf that the
// frames had kept written behind the control plane's back.
TEST_F(Plain, TakesTheWaysThatItsLookupNotesFrameAfterFrame) {
    const cp_path other = cp.path(port2, neighbour, 400);
    cp.route("10.6.0.0/16", other);
    cp.route("10.9.0.0/16", out);
    std::vector<frame_bytes> alternating;
    for (u16 n = 0; n < 24; ++n) {
        const char* const destinations[] = {"10.1.0.2", "10.6.0.2", "10.9.0.2", "10.1.1.2", "10.2.0.2"};
        alternating.push_back(
            arriving(port0, ip_udp("10.0.0.2", destinations[n % 5],
                                   {.src_port = u16(1000 + n), .payload = counting_bytes(18 + 20 * n)})));
    }
    const auto send_around_changes = [&] {
        std::vector results{send(port0, alternating), send(port0, alternating)};
        const cp_route nine = cp.route("10.9.0.0/16", other);
        results.push_back(send(port0, alternating));
        results.push_back(send(port0, alternating));
        cp.route("10.1.1.0/25", other);
        results.push_back(send(port0, alternating));
        results.push_back(send(port0, alternating));
        const cp_route moved = cp.route("10.6.0.0/16", out);
        results.push_back(send(port0, alternating));
        u8* const leaf = table_entry_bytes(IP_LEAF_STR, moved.index).data();
        std::vector<u8> was(leaf, leaf + 32);
        std::memcpy(leaf, table_entry_bytes(IP_LEAF_STR, nine.index).data(), 32);
        results.push_back(send(port0, alternating));
        std::memcpy(leaf, was.data(), 32);
        results.push_back(send(port0, alternating));
        cp.route("10.9.0.0/16", out);
        cp.route("10.6.0.0/16", other);
        cp.withdraw("10.1.1.0/25");
        return results;
    };
    forwarded_ways seen = forwarded_each_way(send_around_changes);
    expect_same_but_memos(seen);
    EXPECT_LT(seen.plain.egress_node_packets, seen.two_nodes.egress_node_packets);
}

// What `seen` comes to `times` over.
forwarded times(const forwarded& seen, u64 times) {
    forwarded all;
    for (u64 n = 0; n < times; ++n) {
        all.sent.insert(seen.sent.begin(), seen.sent.end());
        all.metadata.insert(seen.metadata.begin(), seen.metadata.end());
        all.punts.insert(seen.punts.begin(), seen.punts.end());
    }
    for (const auto& [which, count] : seen.counted) all.counted[which] = count * times;
    for (const auto& [pair, count] : seen.pairs)
        all.pairs[pair] = {count.packets * times, count.bytes * times};
    for (const auto& [key, count] : seen.nodes) all.nodes[key] = count * times;
    all.egress_node_packets = seen.egress_node_packets * times;
    return all;
}

// The plain way finds a leaf's verdict once a frame, and adds up the counts of the packets that took its way,
// so a packet's outcome may hang on those before it in the frame. Each order of a frame that mixes leaves,
// members chosen by the hash, plain and other entries, and packets that the same leaf does not take alike,
// comes to the same as its packets each alone. Among them: a leaf whose adjacency takes only the shorter
// packets (the longer are fragmented), and two shorter ones of two other flows, so that its way is taken
// twice a frame and its counts added up, before, between and after the longer; two leaves of one family
// and one of the other, a leaf of two paths (the egress half takes each packet on by the member chosen)
// and one that drops. The orders are taken together by the packet that each begins with.
TEST_F(Plain, GivesAFrameInAnyOrderWhatItsPacketsGetAlone) {
    cp.route("10.6.0.0/16", cp.path(port2, neighbour, 400));
    cp.route("10.7.0.0/16", {out, cp.path(port3, neighbour)});
    const cp_path dropping = cp.path(port3, neighbour);
    auto tx = dropping.tx;
    tx.set(tx_adj_st::tx_drop, 1);
    cp.route("10.8.0.0/16", dropping);

    const auto udp = [&](const char* source, const char* destination, size_t bytes, u16 src_port = 1000) {
        return arriving(
            port0, ip_udp(source, destination, {.src_port = src_port, .payload = counting_bytes(bytes)}));
    };
    const std::vector<frame_bytes> kinds = {
        udp("10.0.0.2", "10.6.0.2", 18),          // plain, within the MTU
        udp("10.0.0.2", "10.6.0.3", 500),         // the same leaf, beyond it
        udp("10.0.0.2", "10.6.0.4", 300, 1002),   // the same leaf again, within it
        udp("10.0.0.2", "10.1.0.2", 40),          // plain, another leaf
        udp("10.0.0.2", "10.7.0.2", 18, 1001),    // two paths, the hash chooses
        udp("2001:db8::2", "2001:db8:1::2", 18),  // the other family
        udp("10.0.0.2", "10.8.0.2", 18),          // a leaf whose adjacency drops
    };
    const auto send_frame = [&](const std::vector<size_t>& order) {
        std::vector<frame_bytes> frame;
        for (const size_t kind : order) frame.push_back(kinds[kind]);
        return send(port0, frame);
    };
    const forwarded alone = forwarded_by(way::plain, [&] {
        std::vector<outcome> results;
        for (size_t kind = 0; kind < kinds.size(); ++kind) results.push_back(send_frame({kind}));
        return results;
    });
    EXPECT_EQ(alone.egress_node_packets, 2U);  // the fragmented packet, and the one that drops

    for (size_t first = 0; first < kinds.size(); ++first) {
        std::vector<size_t> rest;
        for (size_t kind = 0; kind < kinds.size(); ++kind)
            if (kind != first) rest.push_back(kind);
        u64 orders = 0;
        const forwarded together = forwarded_by(way::plain, [&] {
            std::vector<outcome> results;
            do {
                std::vector<size_t> order{first};
                order.insert(order.end(), rest.begin(), rest.end());
                results.push_back(send_frame(order));
                ++orders;
            } while (std::next_permutation(rest.begin(), rest.end()));
            return results;
        });
        SCOPED_TRACE("the orders that begin with packet " + std::to_string(first));
        expect_same(together, times(alone, orders));
        EXPECT_EQ(together.egress_node_packets, 2 * orders);  // the others' flows kept to the plain way
    }
}

// A frame of many leaves, each met three times, from two interfaces in: where a leaf finds its place held by
// another of the frame, each keeps its own way and counts; each interface counts its own; and the frame
// counts as its packets alone do. The leaves are drawn at random from many, so that some want one place.
TEST_F(Plain, CountsAFrameOfManyLeavesAsItsPacketsAlone) {
    std::vector<std::string> nets;
    for (u16 n = 0; n < 1000; ++n) {
        nets.push_back("10." + std::to_string(100 + n / 256) + "." + std::to_string(n % 256));
        cp.route(nets.back() + ".0/24",
                 cp.path(n % 2 ? port1 : port2, mac_addr_t{2, 0, 0, 0, u8(n >> 8), u8(n)}));
    }
    std::mt19937 random(7);
    std::shuffle(nets.begin(), nets.end(), random);
    std::vector<std::pair<const cp_interface*, frame_bytes>> packets;
    for (size_t n = 0; n < 80; ++n) {
        const frame_bytes packet = ip_udp("10.0.0.2", nets[n] + ".2", {.payload = counting_bytes(18 + n)});
        packets.emplace_back(&port0, arriving(port0, packet));
        packets.emplace_back(&port0, arriving(port0, packet));
        packets.emplace_back(&port3, arriving(port3, packet));
    }
    // Offered in turn and taken in as one frame, the first port's and then the other's.
    const forwarded together = forwarded_by(way::plain, [&] {
        for (const auto& [in, frame] : packets) offer(*in->port, frame);
        return std::vector{settle()};
    });
    EXPECT_EQ(together.egress_node_packets, 0U);
    expect_same(together, forwarded_by(way::plain, [&] {
                    std::vector<outcome> results;
                    for (const auto& [in, frame] : packets) results.push_back(send(*in, frame));
                    return results;
                }));
}

// A frame that meets new leaf after new leaf leaves the next frames of its family on the thread to keep no
// ways, until one keeps them again to see whether the traffic has changed. Whichever a frame does, from a
// frame of many leaves, through the frames of a few leaves each met many times, to the one that keeps ways
// again, and the other family beside them, each counts as its packets alone do.
TEST_F(Plain, CountsTheFramesAfterOneOfNewLeavesAsTheirPacketsAlone) {
    std::vector<std::string> nets;
    for (u16 n = 0; n < 200; ++n) {
        nets.push_back("10.100." + std::to_string(n));
        cp.route(nets.back() + ".0/24", cp.path(n % 2 ? port1 : port2, mac_addr_t{2, 0, 0, 0, 1, u8(n)}));
    }
    const auto to = [&](const std::string& net, size_t n) {
        return arriving(port0, ip_udp("10.0.0.2", net + ".2", {.payload = counting_bytes(18 + n % 7)}));
    };
    std::vector<std::vector<frame_bytes>> frames(1);
    for (size_t n = 0; n < nets.size(); ++n) frames[0].push_back(to(nets[n], n));
    for (size_t later = 0; later < 2 * memo_backoff::probe_every; ++later) {
        std::vector<frame_bytes>& frame = frames.emplace_back();
        for (size_t n = 0; n < 24; ++n) frame.push_back(to(nets[(later + n % 6) % nets.size()], n));
        frame.push_back(arriving(port0, ip_udp("2001:db8::2", "2001:db8:1::2")));
    }
    // After the frames of a few leaves, one more of new leaves: the one that keeps ways again gives up.
    frames.push_back(frames[0]);

    const sender send_frames = [&] {
        std::vector<outcome> results;
        for (const std::vector<frame_bytes>& frame : frames) results.push_back(send(port0, frame));
        return results;
    };
    const forwarded together = forwarded_by(way::plain, send_frames);
    EXPECT_EQ(together.egress_node_packets, 0U);
    expect_same(together, forwarded_by(way::plain, [&] {
                    std::vector<outcome> results;
                    for (const std::vector<frame_bytes>& frame : frames)
                        for (const frame_bytes& packet : frame) results.push_back(send(port0, packet));
                    return results;
                }));
    expect_same(together, forwarded_by(way::two_nodes, send_frames));
}

// A large IPv6 table whose routes, of many lengths, each have a neighbour of their own, but lead out of two
// interfaces: a frame of new leaf after new leaf finds each interface's way out once. Between frames one
// interface goes down and up, a neighbour's address and an adjacency's MTU change, and routes come and go:
// each frame comes to what the two nodes make of it.
TEST_F(Plain, FindsTheWayOutOfEachInterfaceAgainAfterTablesAreWritten) {
    std::vector<cp_path> paths;
    std::vector<std::string> destinations;
    for (u16 n = 0; n < 300; ++n) {
        paths.push_back(cp.path(n % 3 ? port1 : port2, mac_addr_t{2, 0, 0, 1, u8(n >> 8), u8(n)}));
        // Lengths of 24 to 128 bits, each its own by its first three bytes, with runs of zero bytes after
        // them that the tree skips.
        const unsigned length = 24 + n % 14 * 8;
        std::array<u8, 16> bytes{0x20, u8(n >> 8), u8(n)};
        for (unsigned k = 3; k < 16; ++k) bytes[k] = (k + n) % 4 ? 0 : u8(k);
        const auto text = [](const std::array<u8, 16>& address) {
            char buffer[INET6_ADDRSTRLEN];
            return std::string(inet_ntop(AF_INET6, address.data(), buffer, sizeof buffer));
        };
        const std::string address = text(bytes);
        for (unsigned k = length / 8; k < 16; ++k) bytes[k] = 0;
        cp.route(fmt::format("{}/{}", text(bytes), length), paths.back());
        destinations.push_back(address);
    }
    // Beyond them: one for a shorter route to come, and one for a default route.
    destinations.insert(destinations.begin() + 100, {"2001:ff00::1", "3000::1"});
    std::vector<frame_bytes> frame;
    for (size_t n = 0; n < destinations.size(); ++n)
        frame.push_back(arriving(
            port0, ip_udp("2001:db8::2", destinations[n], {.payload = counting_bytes(18 + n % 5 * 100)})));
    const auto send_around_writes = [&] {
        std::vector results{send(port0, frame)};
        port1.set_up(false);
        results.push_back(send(port0, frame));
        port1.set_up(true);
        results.push_back(send(port0, frame));
        auto tx = paths[1].tx;
        tx.set(tx_adj_st::l3_mtu, 200);
        results.push_back(send(port0, frame));
        auto moved = paths[4].tx;
        moved.set(tx_adj_st::dest_mac, mac_addr_t{2, 0, 0, 2, 0, 4});
        results.push_back(send(port0, frame));
        cp.route("2000::/15", out);
        cp.route("::/0", paths[2]);
        results.push_back(send(port0, frame));
        cp.withdraw("2000::/15");
        cp.withdraw("::/0");
        results.push_back(send(port0, frame));
        paths[1].tx.write();
        paths[4].tx.write();
        return results;
    };
    forwarded_ways seen = forwarded_each_way(send_around_writes);
    expect_same_but_memos(seen);
    EXPECT_LT(seen.plain.egress_node_packets, seen.two_nodes.egress_node_packets);
}

// A frame of more leaves than it keeps ways for leaves each of its packets, and those of the frames after
// it, to a way of its leaf alone; the input node's pass then takes the way that an earlier frame found for
// the leaf until a table is written. Here frames of 200 leaves of both families come to what the two nodes
// make of them, counts and all, around a leaf's neighbour address and another's port written behind the
// control plane's back and put back, a route moved to another path and back (so the buffers' memos are
// compared but for them), and a port taken down and up.
TEST_F(Plain, TakesTheWaysThatEarlierFramesFoundAloneOnlyWhileTheirEntriesHold) {
    std::vector<std::string> nets;
    std::vector<cp_path> paths;
    for (u16 n = 0; n < 200; ++n) {
        paths.push_back(cp.path(n % 2 ? port1 : port2, mac_addr_t{2, 0, 0, 0, 1, u8(n)}));
        nets.push_back(std::to_string(n));
        cp.route("10.100." + nets.back() + ".0/24", paths.back());
        cp.route("2001:db8:100:" + nets.back() + "::/64", paths.back());
    }
    std::vector<frame_bytes> frame;
    for (size_t n = 0; n < nets.size(); ++n)
        frame.push_back(arriving(port0, n % 4 == 3 ? ip_udp("2001:db8::2", "2001:db8:100:" + nets[n] + "::2")
                                                   : ip_udp("10.0.0.2", "10.100." + nets[n] + ".2",
                                                            {.payload = counting_bytes(18 + n % 7)})));
    u8* const adjacency = table_entry_bytes(TX_ADJ_STR, paths[150].tx.index).data();
    u8* const port =
        table_entry_bytes(EGR_PORT_STR,
                          u32((*table_entry<EGR_UIDB_STR>(port1.uidb_index))[uidb_egr_st::port_id]))
            .data();
    const cp_path other = cp.path(port3, neighbour);
    const auto send_around_writes = [&] {
        std::vector results{send(port0, frame), send(port0, frame), send(port0, frame)};
        for (u8* const written : {adjacency + 9, port + 5}) {
            write_behind_agent([&] { *written ^= 1; });
            results.push_back(send(port0, frame));
            write_behind_agent([&] { *written ^= 1; });
            results.push_back(send(port0, frame));
        }
        for (const char* const route : {"10.100.120.0/24", "2001:db8:100:119::/64"}) {
            cp.route(route, other);
            results.push_back(send(port0, frame));
        }
        cp.route("10.100.120.0/24", paths[120]);
        cp.route("2001:db8:100:119::/64", paths[119]);
        results.push_back(send(port0, frame));
        port2.set_up(false);
        results.push_back(send(port0, frame));
        port2.set_up(true);
        results.push_back(send(port0, frame));
        return results;
    };
    forwarded_ways seen = forwarded_each_way(send_around_writes);
    expect_same_but_memos(seen);
    EXPECT_LT(seen.plain.egress_node_packets, seen.two_nodes.egress_node_packets);
}

// A way that an earlier frame found for a leaf is known for what its packets share; each packet is still
// held to its MTU, its header and its queue. Here, after frames of 200 leaves of both families that fit
// their ways, a frame of packets of the same leaves that are too long for their paths, have an upper layer
// cut short or an extension header, or are cut short themselves, and frames whose queue is full, each come
// to what the two nodes make of them.
TEST_F(Plain, TakesTheKnownWayOfALeafOnlyForAPacketThatFitsIt) {
    std::vector<cp_path> paths;
    std::vector<frame_bytes> fitting, odd;
    for (u16 n = 0; n < 200; ++n) {
        paths.push_back(cp.path(n % 2 ? port1 : port2, mac_addr_t{2, 0, 0, 0, 3, u8(n)}, 400));
        const std::string v4 = fmt::format("10.110.{}.2", n), v6 = fmt::format("2001:db8:110:{:x}::2", n);
        cp.route(fmt::format("10.110.{}.0/24", n), paths.back());
        cp.route(fmt::format("2001:db8:110:{:x}::/64", n), paths.back());
        const bool is_v6 = n % 2;
        const std::string& destination = is_v6 ? v6 : v4;
        const std::string source = is_v6 ? "2001:db8::2" : "10.0.0.2";
        fitting.push_back(
            arriving(port0, ip_udp(source, destination, {.payload = counting_bytes(18 + n % 9)})));
        switch (n / 2 % 4) {
        case 0:  // past the MTU by a byte
            odd.push_back(arriving(
                port0,
                ip_udp(source, destination, {.payload = counting_bytes(400 - 8 - (is_v6 ? 40 : 20) + 1)})));
            break;
        case 1:  // a UDP header cut short, or an IPv4 packet with its options
            odd.push_back(arriving(
                port0, is_v6 ? ip_raw(source, destination, IP_PROTO_UDP, {.payload = counting_bytes(4)})
                             : ip_udp(source, destination, {.router_alert = true})));
            break;
        case 2:  // behind a hop-by-hop header
            odd.push_back(arriving(port0, is_v6 ? ip_raw(source, destination, IP_PROTO_HOP_BY_HOP,
                                                         {.payload = {IP_PROTO_UDP, 0, 1, 4, 0, 0, 0, 0, 0x03,
                                                                      0xe8, 0x07, 0xd0, 0, 8, 0, 0}})
                                                : ip_udp(source, destination, {.ttl = 1})));
            break;
        default:  // cut short of its length
            odd.push_back(arriving(port0, ip_udp(source, destination, {.payload = counting_bytes(40)})));
            odd.back().resize(odd.back().size() - 20);
        }
    }
    const egress_port_st& port =
        *table_entry<EGR_PORT_STR>(u32((*table_entry<EGR_UIDB_STR>(port1.uidb_index))[uidb_egr_st::port_id]));
    wred_q_tbl_result_st& queue = *table_entry<WRED_STR>(port[egress_port_st::egr_def_qid]);
    const auto send_odd_ones = [&] {
        std::vector results{send(port0, fitting), send(port0, fitting), send(port0, odd),
                            send(port0, fitting)};
        const u32 was = queue.iqlen;
        queue.iqlen = queue.q_th;
        results.push_back(send(port0, fitting));
        queue.iqlen = was;
        results.push_back(send(port0, fitting));
        return results;
    };
    forwarded_ways seen = forwarded_each_way(send_odd_ones);
    expect_same(seen);
    EXPECT_LT(seen.plain.egress_node_packets, seen.two_nodes.egress_node_packets);
}

// More IPv6 leaves than a thread knows ways for, so that leaves whose indices lie a multiple of the slots
// apart take one slot by turns: frames of all of them, some too long for a path of a lowered MTU, come to
// what the two nodes make of them around a route and its slot's other leaf moved to another port and MAC,
// an MTU lowered, a route withdrawn, an interface shut, and a port's cable pulled, each undone.
TEST_F(Plain, KnowsTheWaysOfMoreLeavesThanItHasSlotsForOnlyWhileTheyHold) {
    constexpr u32 leaves = plain_known_ways::slots + 300;
    std::vector<cp_path> paths = {cp.path(port1, mac_addr_t{2, 0, 0, 0, 4, 1}),
                                  cp.path(port2, mac_addr_t{2, 0, 0, 0, 4, 2})};
    std::vector<std::string> nets;
    std::vector<u32> indexes;
    std::vector<frame_bytes> frame;
    for (u32 n = 0; n < leaves; ++n) {
        nets.push_back(fmt::format("2001:db8:{:x}:{:x}::", 0x300 + n / 0x10000, n % 0x10000));
        indexes.push_back(cp.route(nets.back() + "/64", paths[n % 2]).index);
        frame.push_back(arriving(
            port0, ip_udp("2001:db8::2", nets.back() + "2", {.payload = counting_bytes(18 + n % 3 * 200)})));
    }
    // A leaf whose slot another's index shares.
    size_t first = leaves, second = leaves;
    for (size_t n = 0; n < leaves && second == leaves; ++n)
        for (size_t m = n + 1; m < leaves && second == leaves; ++m)
            if (indexes[m] % plain_known_ways::slots == indexes[n] % plain_known_ways::slots) {
                first = n;
                second = m;
            }
    ASSERT_LT(second, leaves);
    const cp_path other = cp.path(port3, mac_addr_t{2, 0, 0, 0, 4, 3}),
                  narrow = cp.path(port1, neighbour, 300);
    const std::vector<std::pair<std::function<void()>, std::function<void()>>> changes = {
        {[&] {
             cp.route(nets[first] + "/64", other);
             cp.route(nets[second] + "/64", other);
         },
         [&] {
             cp.route(nets[first] + "/64", paths[first % 2]);
             cp.route(nets[second] + "/64", paths[second % 2]);
         }},
        {[&] {
             auto tx = paths[1].tx;
             tx.set(tx_adj_st::l3_mtu, 300);
         },
         [&] { paths[1].tx.write(); }},
        {[&] { cp.route(nets[second] + "/64", narrow); },
         [&] { cp.route(nets[second] + "/64", paths[second % 2]); }},
        {[&] { cp.withdraw(nets[first] + "/64"); }, [&] { cp.route(nets[first] + "/64", paths[first % 2]); }},
        {[&] { port2.set_up(false); }, [&] { port2.set_up(true); }},
        {[&] { ring_of(*port1.port).set_link(false); }, [&] { ring_of(*port1.port).set_link(true); }},
    };
    // In halves, which the port's ring holds.
    const std::vector<frame_bytes> halves[] = {{frame.begin(), frame.begin() + leaves / 2},
                                               {frame.begin() + leaves / 2, frame.end()}};
    const auto send_around_changes = [&] {
        std::vector<outcome> results;
        const auto send_all = [&] {
            for (const std::vector<frame_bytes>& half : halves) results.push_back(send(port0, half));
        };
        send_all();
        send_all();
        for (const auto& [change, undo] : changes) {
            change();
            send_all();
            send_all();
            undo();
            send_all();
        }
        return results;
    };
    forwarded_ways seen = forwarded_each_way(send_around_changes);
    expect_same_but_memos(seen);
    EXPECT_LT(seen.plain.egress_node_packets, seen.two_nodes.egress_node_packets);
}

// A frame of more leaves than it keeps ways for, sent again and again, around a write through the agent of
// each kind of entry that a way is found from, and its undoing: a leaf, a next hop, a receive and a transmit
// adjacency, the interface that the way leaves by and its port. Half the routes go by a next hop of their
// own, the others straight to their adjacencies. Each frame comes to what the two nodes make of it, whatever
// an earlier frame found of its ways.
TEST_F(Plain, FindsTheWaysOfEarlierFramesAgainOnceAnyOfTheirEntriesIsWritten) {
    using hop_f = nrldi_entry_st;
    std::vector<cp_path> paths;
    std::vector<std::string> nets;
    std::vector<frame_bytes> frame;
    const auto route = [&](size_t n, const cp_path& path) {
        if (n % 2)
            cp.route(nets[n] + "/64", cp.leaf_over({path.load_entry()}));
        else
            cp.route(nets[n] + "/64", path);
    };
    for (u16 n = 0; n < 200; ++n) {
        paths.push_back(cp.path(n % 2 ? port1 : port2, mac_addr_t{2, 0, 0, 0, 2, u8(n)}));
        nets.push_back(fmt::format("2001:db8:200:{:x}::", n));
        route(n, paths.back());
        frame.push_back(arriving(
            port0, ip_udp("2001:db8::2", nets.back() + "2", {.payload = counting_bytes(18 + n % 5 * 100)})));
    }
    const cp_path other = cp.path(port3, neighbour);
    const std::vector<std::pair<std::function<void()>, std::function<void()>>> writes = {
        {[&] { route(4, other); }, [&] { route(4, paths[4]); }},
        {[&] {
             cp.route(
                 nets[7] + "/64",
                 cp.leaf_over({paths[7].load_entry().set(hop_f::nh_id_valid, 1).set(hop_f::nhindex, 7)}));
         },
         [&] { route(7, paths[7]); }},
        {[&] {
             auto rx = paths[9].rx;
             rx.set(rx_adj_st::rx_drop, 1);
         },
         [&] { paths[9].rx.write(); }},
        {[&] {
             auto tx = paths[10].tx;
             tx.set(tx_adj_st::l3_mtu, 200);
         },
         [&] { paths[10].tx.write(); }},
        {[&] {
             auto tx = paths[12].tx;
             tx.set(tx_adj_st::dest_mac, mac_addr_t{2, 0, 0, 3, 0, 12});
         },
         [&] { paths[12].tx.write(); }},
        {[&] {
             port1.set(uidb_egr_l3_st::vlan_tag1_bit, 1)
                 .set(uidb_egr_l3_st::vlan1_tpid, ETHERTYPE_VLAN)
                 .set(uidb_egr_l3_st::vlan1_tag, 100);
         },
         [&] { port1.set(uidb_egr_l3_st::vlan_tag1_bit, 0); }},
        {[&] {
             port2.set(uidb_global_egress_log_st::satellite_port_flag, 1)
                 .set(uidb_global_egress_log_st::sat_port_vlan_or_sat_id, 9);
         },
         [&] { port2.set(uidb_global_egress_log_st::satellite_port_flag, 0); }},
        {[&] { port2.set_up(false); }, [&] { port2.set_up(true); }},
    };
    const auto send_around_writes = [&] {
        std::vector results{send(port0, frame), send(port0, frame)};
        for (const auto& [write, undo] : writes) {
            write();
            results.push_back(send(port0, frame));
            results.push_back(send(port0, frame));
            undo();
            results.push_back(send(port0, frame));
            results.push_back(send(port0, frame));
        }
        return results;
    };
    forwarded_ways seen = forwarded_each_way(send_around_writes);
    expect_same_but_memos(seen);
    EXPECT_LT(seen.plain.egress_node_packets, seen.two_nodes.egress_node_packets);
}

// The memo of a packet for which no route was found names leaf 0, which is no route's, whatever the table
// holds at 0: behind a leaf that holds the place of the frame's ways that leaf 0 would take, the packet is
// dropped as the two nodes drop it.
TEST_F(Plain, TakesNoWayForAPacketOfNoRoute) {
    std::string held;
    cp_route route;
    for (u16 n = 0; n < 4000 && held.empty(); ++n) {
        const std::string address = "10.100." + std::to_string(n / 256) + "." + std::to_string(n % 256);
        route = cp.route(address + "/32", out);
        if (plain_ways<ipv4_family>::memo::place_of(route.index) == 0) held = address;  // that of no leaf
    }
    ASSERT_FALSE(held.empty());
    cp.write<HVY_TID_IP_LEAF>(0, route.record);
    const auto to = [&](const char* destination) { return arriving(port0, ip_udp("10.0.0.2", destination)); };
    frame = {to(held.c_str()), to("10.200.0.2"), to(held.c_str()), to("10.200.0.3")};
    const forwarded_ways seen = every_way();
    expect_same(seen);
}

// The input node takes untagged IPv4 frames four at a time while all four are plain. Frames of 1 to 70 such
// packets, and among them one that fails a single test of the header, at the front, in the middle or at the
// end, so that it falls in each lane of a four and in the packets taken one at a time behind the last four,
// come to the same each way.
TEST_F(Plain, TakesFoursOfPlainPacketsWhereverOneIsNot) {
    const auto to = [&](u16 n, const packet_options& options = {}) {
        return arriving(port0, ip_udp("10.0.0.2", "10.1.0." + std::to_string(2 + n % 7), options));
    };
    const auto bad_checksum = [&](u16 n) {
        frame_bytes bytes = to(n);
        bytes[sizeof(ether_hdr) + offsetof(ipv4_hdr_st, checksum) + 1] ^= 1;
        return bytes;
    };
    const std::function<frame_bytes(u16)> odd[] = {
        [&](u16 n) { return to(n, {.ttl = 1}); },
        bad_checksum,
        [&](u16 n) { return to(n, {.fragment = 0x2000}); },
        [&](u16 n) { return to(n, {.router_alert = true}); },
        [&](u16 n) {
            return arriving(port0, ip_raw("10.0.0.2", "10.1.0.2", IP_PROTO_IGMP, {.src_port = n}));
        },
    };
    const auto send_frames = [&] {
        std::vector<outcome> results;
        for (u16 size = 1; size <= 70; ++size) {
            std::vector<frame_bytes> plain;
            for (u16 n = 0; n < size; ++n) plain.push_back(to(n));
            results.push_back(send(port0, plain));
            for (const u16 at : std::set<u16>{0, u16(size / 2), u16(size - 1)}) {
                std::vector<frame_bytes> frame = plain;
                frame[at] = odd[(size + at) % std::size(odd)](at);
                results.push_back(send(port0, frame));
            }
        }
        return results;
    };
    const forwarded_ways seen = forwarded_each_way(send_frames);
    expect_same(seen);
    EXPECT_LT(seen.plain.egress_node_packets, seen.two_nodes.egress_node_packets);
}

// Each fact that makes a packet plain, at its edge: where it fails, the packets take the two nodes, and where
// it holds, the plain way; both ways come to the same ends. The packets are plain but for their TTL or hop
// limit, of 64, 2 and 1, and their class, which the tags of a VLAN carry.
struct scene {
    control_plane& cp;
    cp_interface &port1, &port2, &port3;
    const cp_path& out;
};

struct plain_case {
    const char* name;
    std::function<void(const scene&)> make;
    const char *v4 = "10.1.0.2", *v6 = "2001:db8:1::2";
    bool plain = false;
};

class PlainEdge : public Router, public testing::WithParamInterface<plain_case> {};

TEST_P(PlainEdge, TakesThePlainPacketAloneByThePlainWay) {
    const plain_case& edge = GetParam();
    const cp_path out = cp.path(port1, neighbour);
    cp.route("10.1.0.0/16", out);
    cp.route("2001:db8:1::/48", out);
    cp.enable_punt(PUNT_TTL_EXCEEDED);
    edge.make({cp, port1, port2, port3, out});

    std::vector<frame_bytes> frame;
    for (const u8 ttl : {64, 2, 1, 64})
        for (const u8 tos : {0, 0xb8}) {
            const packet_options options{.ttl = ttl, .tos = tos, .src_port = u16(1000 + ttl + tos)};
            frame.push_back(arriving(port0, ip_udp("10.0.0.2", edge.v4, options)));
            frame.push_back(arriving(port0, ip_udp("2001:db8::2", edge.v6, options)));
        }
    const auto send_frame = [&] {
        advance(10);  // so that the punt policers meet both ways full
        return std::vector{send(port0, frame)};
    };
    const forwarded_ways seen = forwarded_each_way(send_frame);
    expect_same(seen);
    EXPECT_EQ(seen.plain.egress_node_packets < seen.two_nodes.egress_node_packets, edge.plain);
    if (edge.plain) {
        EXPECT_EQ(seen.plain.egress_node_packets, 0U);  // those of TTL 1 are punted at ingress
    }
}

using port_f = uidb_global_egress_log_st;

void set_mtu(const cp_path& path, u16 mtu) {
    auto tx = path.tx;
    tx.set(tx_adj_st::l3_mtu, mtu);
}

const plain_case plain_cases[] = {
    {"a plain way", [](const scene&) {}, "10.1.0.2", "2001:db8:1::2", true},
    {"a VLAN out",
     [](const scene& at) {
         const cp_interface& vlan = at.cp.add_vlan(at.port3, 50);
         at.cp.route("10.5.0.0/16", at.cp.path(vlan, neighbour));
         at.cp.route("2001:db8:5::/48", at.cp.path(vlan, neighbour));
     },
     "10.5.0.2", "2001:db8:5::2", true},
    // Of the IPv4 packet alone, of 46 bytes; the IPv6 packets have no route.
    {"an MTU at the packet", [](const scene& at) { set_mtu(at.out, 46); }, "10.1.0.2", "2001:db8:9::2", true},
    {"an MTU a byte below it", [](const scene& at) { set_mtu(at.out, 45); }, "10.1.0.2", "2001:db8:9::2"},
    // The ingress stage chooses the path, and the egress half of the pass takes the packet on from there.
    {"a leaf with two paths",
     [](const scene& at) {
         const cp_path other = at.cp.path(at.port2, neighbour);
         at.cp.route("10.1.0.0/16", {at.out, other});
         at.cp.route("2001:db8:1::/48", {at.out, other});
     },
     "10.1.0.2", "2001:db8:1::2", true},
    {"a recursive leaf",
     [](const scene& at) {
         at.cp.route("10.1.0.0/16", at.cp.leaf_over({labelled_hop(at.cp, at.out, 100, {200})}));
         at.cp.route("2001:db8:1::/48", at.cp.leaf_over({labelled_hop(at.cp, at.out, 101, {201})}));
     }},
    {"a leaf that punts",
     [](const scene& at) {
         at.cp.route("10.1.0.0/16", at.out.leaf().set(ip_leaf_st::rx_punt, 1));
         at.cp.route("2001:db8:1::/48", at.out.leaf().set(ip_leaf_st::rx_punt, 1));
     }},
    {"an adjacency that drops",
     [](const scene& at) {
         auto tx = at.out.tx;
         tx.set(tx_adj_st::tx_drop, 1);
     }},
    {"an interface down", [](const scene& at) { at.port1.set_up(false); }},
    // Of IPv4 alone: the IPv6 packets have no route.
    {"an access list out",
     [](const scene& at) {
         at.cp.write_tcam(TCAM_ID_IPV4_ACL, 7, {tcam_match().then(acl_permit(at.cp))});
         apply_acl(at.port1, direction::out, TCAM_ID_IPV4_ACL, 7);
     },
     "10.1.0.2", "2001:db8:9::2"},
    {"flow records out", [](const scene& at) { sample_flows(at.port1, direction::out); }},
    {"an address of the router's own",
     [](const scene& at) {
         at.cp.receive("10.1.0.2");
         at.cp.receive("2001:db8:1::2");
     }},
    {"a bundle out",
     [](const scene& at) {
         const cp_bundle bundle = add_bundle(at.cp, 7, {at.port2.port, at.port3.port});
         at.cp.route("10.1.0.0/16", {bundle_path(at.cp, bundle, neighbour)});
         at.cp.route("2001:db8:1::/48", {bundle_path(at.cp, bundle, neighbour)});
     }},
    {"two tags out",
     [](const scene& at) {
         const cp_interface& vlan = at.cp.add_vlan(at.port3, {50, 60});
         at.cp.route("10.5.0.0/16", at.cp.path(vlan, neighbour));
         at.cp.route("2001:db8:5::/48", at.cp.path(vlan, neighbour));
     },
     "10.5.0.2", "2001:db8:5::2", true},
    {"a full queue", [](const scene& at) { at.cp.set_queue_limit(at.port1.port->default_queue(), 0); }},
    {"a PPPoE adjacency",
     [](const scene& at) {
         auto tx = at.out.tx;
         tx.set(tx_adj_st::pppoe_adj, 1).set(tx_adj_st::pppoe_sid, 7);
     }},
    {"a satellite port",
     [](const scene& at) {
         at.port1.set(port_f::satellite_port_flag, 1).set(port_f::sat_port_vlan_or_sat_id, 9);
     }},
};

INSTANTIATE_TEST_SUITE_P(Edges, PlainEdge, testing::ValuesIn(plain_cases),
                         [](const auto& info) { return edge_case_name(info.param.name); });

}  // namespace
}  // namespace fwd
