// The plain packet's one pass against the two stage nodes, with one more feature at each step: whatever a
// packet meets, it comes to the same frames, punts and counts both ways.
#include "controlplane/circuits.h"
#include "controlplane/classifiers.h"
#include "controlplane/gre.h"
#include "controlplane/monitors.h"
#include "controlplane/mpls.h"
#include "support/both_ways.h"
#include "support/router.h"
#include "tables/uidb/ingress.h"

namespace fwd {
namespace {

using in_f = uidb_ing_l3_st;

// The constructor lays down routes and one burst of 48 frames; each test then sends that same
// burst by either way and compares.
class OnePass : public Router {
protected:
    OnePass() {
        const cp_path other = cp.path(port2, neighbour, 600);
        cp.route("10.1.0.0/16", out);
        cp.route("2001:db8:1::/48", out);
        // Flows here are shared between port 1 and port 2, which gives the features later set on
        // port 2 some traffic to work on.
        cp.route("10.2.0.0/16", {out, other});
        cp.route("2001:db8:2::/48", {out, other});
        cp.route("198.51.100.0/24", cp.path(port3, neighbour));
        cp.route("10.3.0.0/16", {add_tunnel(cp, {"192.0.2.1", "198.51.100.1", 7}).path});
        cp.route("10.4.0.0/16", cp.leaf_over({labelled_hop(cp, out, 100, {200})}));
        // The IPv4 sources lie in this network, so the reverse-path check finds port 0, where the
        // frames came in.
        cp.route("10.0.0.0/16", cp.path(port0, neighbour));
        cp.enable_punt(PUNT_TTL_EXCEEDED);
        cp.enable_punt(PUNT_IPv4_OPTIONS);
        cp.enable_punt(PUNT_IPV6_TOO_BIG);

        // The differing moduli mix the cases. Frame 45 is IPv4 with TOS 40, a router alert and 18
        // bytes of payload; frame 47 is IPv6 with a TTL of 1 and 618 bytes, too long for a path of
        // 600.
        for (u16 n = 0; n < 48; ++n) {
            const packet_options options{.ttl = u8(n % 16 == 15 ? 1 : 64),
                                         .tos = u8(n % 5 == 0 ? 40 : 0),
                                         .src_port = u16(1000 + 37 * n),
                                         .payload = counting_bytes(18 + n % 3 * 300),
                                         .router_alert = n % 23 == 22};
            const std::string source = "10.0." + std::to_string(n % 5) + ".2";
            if (n % 4 == 3)
                frame.push_back(ip_udp("2001:db8::" + std::to_string(n % 6 + 2),
                                       "2001:db8:" + std::to_string(1 + n % 2) + "::2", options));
            else
                frame.push_back(ip_udp(source, "10." + std::to_string(1 + n % 5) + ".0.2", options));
            frame.back() = arriving(port0, frame.back());
        }
    }

    // From a full policer and a clock that has moved on, so that each way meets the same state.
    forwarded both_ways_of(bool one_pass) {
        return forwarded_by(one_pass, [&] {
            advance(10);
            return std::vector{send(port0, frame)};
        });
    }

    // Initialised before the constructor's body runs, so the routes there can already use it.
    const cp_path out = cp.path(port1, neighbour);
    std::vector<frame_bytes> frame;
};

TEST_F(OnePass, MeetsEveryFeatureAsTheTwoNodesDo) {
    const auto deny_grouped = [&](u16 acl) {
        // The deny stands first, as the entry after it matches everything. Only IPv4 is classified
        // here, so the IPv6 frames pass by this list.
        cp.write_tcam(TCAM_ID_IPV4_ACL, acl,
                      {tcam_match().to("10.2.0.0/16").then(acl_deny(cp)), tcam_match().then(acl_permit(cp))});
        return acl;
    };
    // No step is undone, so each runs on top of those before it. Features on port 0 come last
    // because they end the one pass: placed earlier, they would leave the outgoing ones untested
    // in it.
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"none", [] {}},
        {"an access list out", [&] { apply_acl(port1, direction::out, TCAM_ID_IPV4_ACL, deny_grouped(7)); }},
        {"QoS out with a policer",
         [&] {
             // TOS 40 is DSCP 10 (40 >> 2). The IPv4 frames that carry it are those with n % 5 ==
             // 0, all bound for the first network and so for port 1.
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
    };
    for (const auto& [feature, add] : steps) {
        add();
        SCOPED_TRACE(feature);
        const forwarded without = both_ways_of(false), with = both_ways_of(true);
        expect_same(with, without);
        // Two empty results would also compare as equal.
        EXPECT_FALSE(with.sent.empty());
        // Only the bare step must show the pass in use, by at least 21 fewer packets through the
        // egress node; later features may rightly send packets back to the two nodes.
        if (feature == std::string_view("none")) {
            EXPECT_LT(with.egress_node_packets + 20, without.egress_node_packets);
        }
    }
    // With features on the receiving interface, no packet takes the racetrack, and so none the one pass.
    const forwarded with = both_ways_of(true);
    EXPECT_EQ(with.egress_node_packets, both_ways_of(false).egress_node_packets);
}

}  // namespace
}  // namespace fwd
