// The SRv6 head end in the egress half of the plain way, against the two stage nodes: whatever the route's
// chain, its segments and its way out, and whatever the receiving interface did, a packet comes to the same
// frames, punts and counts both ways, and leaves its port in the same order.
#include "controlplane/srv6.h"

#include "controlplane/classifiers.h"
#include "controlplane/mpls.h"
#include "support/both_ways.h"
#include "support/router.h"
#include "tables/uidb/ingress.h"

namespace fwd {
namespace {

using hop_f = nrldi_entry_st;
using in_f = uidb_ing_l3_st;
const std::string sid1 = "fc00:0:1::", sid2 = "fc00:0:2::", sid3 = "fc00:0:3::", sid4 = "fc00:0:4::",
                  service = "fc00:0:9:a1b2:c3d4:e500::";

struct scene {
    control_plane& cp;
    cp_interface &port0, &port1, &port2, &port3;
    cp_interface& vlan;  // on port3
    const cp_path& out;
    // The steered routes of both families.
    std::function<void(const ip_leaf_st&)> steer;
};

struct head_end_case {
    const char* name;
    std::function<void(const scene&)> make;
    bool taken = true;  // some packet's egress is taken in "vek-ingress"
};

void set_mtu(const cp_path& path, u16 mtu) {
    auto tx = path.tx;
    tx.set(tx_adj_st::l3_mtu, mtu);
}

class PlainSrv6 : public Router, public testing::WithParamInterface<head_end_case> {
protected:
    explicit PlainSrv6(const router_options& options = {}) : Router(options) {
        set_srv6_source(cp, "fc00::1", "fc00::");
        cp.route("10.0.0.0/16", cp.path(port0, neighbour));
        const cp_path plain = cp.path(port2, neighbour);
        cp.route("10.2.0.0/16", plain);
        cp.route("2001:db8:2::/48", plain);
        cp.enable_punt(PUNT_TTL_EXCEEDED);
        cp.enable_punt(PUNT_IPV6_TOO_BIG);

        // Steered and plain, of both families; of classes and lengths that differ, some expiring, and some
        // too long for a narrow MTU once encapsulated.
        for (u16 n = 0; n < 40; ++n) {
            const packet_options options{.ttl = u8(n % 13 == 12 ? 1 : 64),
                                         .tos = std::array<u8, 3>{0, 40, 0xb8}[n % 3],
                                         .src_port = u16(1000 + 37 * n),
                                         .payload = counting_bytes(18 + n % 4 * 180)};
            const std::string to = n % 5 == 4 ? "2" : "1";
            if (n % 4 == 3)
                frame.push_back(
                    ip_udp("2001:db8::2", "2001:db8:" + to + "::" + std::to_string(n + 2), options));
            else
                frame.push_back(ip_udp("10.0.0.2", "10." + to + "." + std::to_string(n) + ".2", options));
            frame.back() = arriving(port0, frame.back());
            steered.push_back(to == "1");
        }
        // And last, one in a chain of buffers.
        frame.push_back(arriving(port0, ip_udp("10.0.0.2", "10.1.0.2", {.payload = counting_bytes(4000)})));
        steered.push_back(true);
    }

    scene at() {
        return {cp, port0, port1, port2, port3, vlan, out, [&](const ip_leaf_st& leaf) {
                    for (const char* prefix : {"10.1.0.0/16", "2001:db8:1::/48"}) cp.route(prefix, leaf);
                }};
    }

    // From a full policer and a clock that has moved on, so that each way meets the same state; in one
    // frame, and each packet alone in a frame of its own. The plain packets take the plain way on their own,
    // so what the steered ones took shows only without them.
    forwarded_ways every_way(bool steered_only = false) {
        return forwarded_each_way([&] {
            advance(10);
            std::vector<outcome> results;
            if (!steered_only) results.push_back(send(port0, frame));
            for (size_t n = 0; n < frame.size(); ++n)
                if (!steered_only || steered[n]) results.push_back(send(port0, frame[n]));
            return results;
        });
    }

    void meets_the_case_as_the_two_nodes_do() {
        const head_end_case& edge = GetParam();
        edge.make(at());
        const forwarded_ways seen = every_way();
        expect_same(seen);
        EXPECT_FALSE(seen.plain.sent.empty());
        const forwarded_ways steered = every_way(true);
        expect_same(steered);
        EXPECT_EQ(steered.plain.egress_node_packets < steered.two_nodes.egress_node_packets, edge.taken);
    }

    const cp_path out = cp.path(port1, neighbour);
    cp_interface& vlan = cp.add_vlan(port3, 50);  // whose tags carry the class
    std::vector<frame_bytes> frame;
    std::vector<bool> steered;  // of each packet of the frame
};

class PlainSrv6ToTrafficManager : public PlainSrv6 {
protected:
    PlainSrv6ToTrafficManager() : PlainSrv6({.agent = " tm_enabled"}) {}
};

TEST_P(PlainSrv6, EncapsulatesAsTheTwoNodesDo) { meets_the_case_as_the_two_nodes_do(); }

TEST_P(PlainSrv6ToTrafficManager, EncapsulatesAsTheTwoNodesDo) {
    meets_the_case_as_the_two_nodes_do();
    EXPECT_EQ(node_errors("vek-tm", "packets dropped due to failed enqueue"), 0U);
}

hop_f along(const scene& at, const std::vector<std::string>& segments, const hop_f& hop) {
    return add_srv6_policy(at.cp, segments).along(hop);
}

const head_end_case head_end_cases[] = {
    // The chain and its segments.
    {"a service behind a policy of two",
     [](const scene& at) {
         at.steer(srv6_service_leaf(at.cp, SRV6_FUNC_T_ENCAPS_RED, service,
                                    {along(at, {sid1, sid2}, at.out.load_entry())}));
     }},
    {"a service behind a policy of four",
     [](const scene& at) {
         at.steer(srv6_service_leaf(at.cp, SRV6_FUNC_T_ENCAPS_RED, service,
                                    {along(at, {sid1, sid2, sid3, sid4}, at.out.load_entry())}));
     }},
    {"a service alone, with no routing header",
     [](const scene& at) {
         at.steer(srv6_service_leaf(at.cp, SRV6_FUNC_T_ENCAPS_RED, service, {at.out.load_entry()}));
     }},
    {"a policy of one, not recursive",
     [](const scene& at) {
         at.steer(srv6_leaf(at.cp, SRV6_FUNC_T_ENCAPS_RED, {along(at, {sid1}, at.out.load_entry())}));
     }},
    // IPv4 is encapsulated; IPv6 follows the policy's function, which is none.
    {"a transit route",
     [](const scene& at) {
         at.steer(srv6_leaf(at.cp, SRV6_FUNC_TRANSIT, {along(at, {sid1, sid2}, at.out.load_entry())}));
     }},
    {"no segment at all",
     [](const scene& at) { at.steer(srv6_leaf(at.cp, SRV6_FUNC_T_ENCAPS_RED, {at.out.load_entry()})); },
     false},
    {"two paths of two policies",
     [](const scene& at) {
         const cp_path other = at.cp.path(at.port2, neighbour);
         at.steer(srv6_service_leaf(
             at.cp, SRV6_FUNC_T_ENCAPS_RED, service,
             {along(at, {sid1}, at.out.load_entry()), along(at, {sid2, sid3}, other.load_entry())}));
     }},
    // Whose labels the walk passes over.
    {"a labelled next hop",
     [](const scene& at) {
         at.steer(srv6_service_leaf(at.cp, SRV6_FUNC_T_ENCAPS_RED, service,
                                    {along(at, {sid1}, labelled_hop(at.cp, at.out, 100, {200}))}));
     }},
    {"five segments",
     [](const scene& at) {
         cp_srv6_policy five = add_srv6_policy(at.cp, {sid1});
         five.list.set(srv6_sida_log_st::sr6i::num_sid_valid, 5);
         at.steer(
             srv6_service_leaf(at.cp, SRV6_FUNC_T_ENCAPS_RED, service, {five.along(at.out.load_entry())}));
     },
     false},
    {"no source",
     [](const scene& at) {
         at.steer(srv6_service_leaf(at.cp, SRV6_FUNC_T_ENCAPS_RED, service,
                                    {along(at, {sid1}, at.out.load_entry())}));
         at.cp.write<HVY_TID_SRV6_GLB_ENCAP>(0, {});
     },
     false},
    {"a function that is no head end",
     [](const scene& at) { at.steer(srv6_leaf(at.cp, SRV6_FUNC_END_B6, {at.out.load_entry()})); }, false},
    {"a next hop shared out by forward class",
     [](const scene& at) {
         const hop_f by_class = by_forward_class(at.cp, {{at.out.load_entry()}});
         at.steer(srv6_service_leaf(at.cp, SRV6_FUNC_T_ENCAPS_RED, service, {by_class}));
     },
     false},
    // With an adjacency of its own too, which the walk passes over.
    {"a protected next hop",
     [](const scene& at) {
         using te_f = te_nh_adj_st;
         const cp_path primary = at.cp.path(at.port2, neighbour);
         const auto te = at.cp.add<HVY_TID_TE_NH>(
             te_f{}.set(te_f::rx_adj_ptr, primary.rx.handle()).set(te_f::tx_adj_ptr, primary.tx.handle()));
         hop_f guarded = add_srv6_policy(at.cp, {sid1}).along(at.out.load_entry());
         guarded.set(hop_f::te_lfa_adj, 1).set(hop_f::te_lfa_adj_ptr::te_nh_adj_ptr, te.handle());
         at.steer(srv6_leaf(at.cp, SRV6_FUNC_T_ENCAPS_RED, {guarded}));
     },
     false},

    // What the ingress stage's walk meets on the way to the next hop, where it takes the packet from its
    // start: a receive adjacency that drops or punts it, or a next hop by its index.
    {"a receive adjacency that drops",
     [](const scene& at) {
         const cp_path own = at.cp.path(at.port1, neighbour);
         auto rx = own.rx;
         rx.set(rx_adj_st::rx_drop, 1);
         at.steer(srv6_service_leaf(at.cp, SRV6_FUNC_T_ENCAPS_RED, service,
                                    {along(at, {sid1, sid2}, own.load_entry())}));
     },
     false},
    {"a receive adjacency that punts",
     [](const scene& at) {
         const cp_path own = at.cp.path(at.port1, neighbour);
         auto rx = own.rx;
         rx.set(rx_adj_st::rx_punt, 1);
         at.steer(srv6_service_leaf(at.cp, SRV6_FUNC_T_ENCAPS_RED, service,
                                    {along(at, {sid1, sid2}, own.load_entry())}));
     },
     false},
    {"a next hop by its index",
     [](const scene& at) {
         hop_f by_index = add_srv6_policy(at.cp, {sid1}).along(at.out.load_entry());
         by_index.set(hop_f::nh_id_valid, 1).set(hop_f::nhindex, 7);
         at.steer(srv6_service_leaf(at.cp, SRV6_FUNC_T_ENCAPS_RED, service, {by_index}));
     },
     false},

    // The way out of the outer header.
    {"an MTU that the longest outer header fits",
     [](const scene& at) {
         at.steer(srv6_service_leaf(at.cp, SRV6_FUNC_T_ENCAPS_RED, service,
                                    {along(at, {sid1, sid2}, at.out.load_entry())}));
         set_mtu(at.out, 1500);
     }},
    {"an MTU that only some outer headers fit",
     [](const scene& at) {
         at.steer(srv6_service_leaf(at.cp, SRV6_FUNC_T_ENCAPS_RED, service,
                                    {along(at, {sid1, sid2}, at.out.load_entry())}));
         set_mtu(at.out, 500);
     }},
    {"a tagged interface",
     [](const scene& at) {
         at.steer(srv6_service_leaf(at.cp, SRV6_FUNC_T_ENCAPS_RED, service,
                                    {along(at, {sid1}, at.cp.path(at.vlan, neighbour).load_entry())}));
     }},
    {"an access list out",
     [](const scene& at) {
         at.steer(srv6_service_leaf(at.cp, SRV6_FUNC_T_ENCAPS_RED, service,
                                    {along(at, {sid1}, at.out.load_entry())}));
         at.cp.write_tcam(TCAM_ID_IPV6_ACL, 9, {tcam_match().then(acl_permit(at.cp))});
         apply_acl(at.port1, direction::out, TCAM_ID_IPV6_ACL, 9);
     },
     false},
    {"an interface down",
     [](const scene& at) {
         at.steer(srv6_service_leaf(at.cp, SRV6_FUNC_T_ENCAPS_RED, service,
                                    {along(at, {sid1}, at.out.load_entry())}));
         at.port1.set_up(false);
     },
     false},
    {"a full queue",
     [](const scene& at) {
         at.steer(srv6_service_leaf(at.cp, SRV6_FUNC_T_ENCAPS_RED, service,
                                    {along(at, {sid1}, at.out.load_entry())}));
         at.cp.set_queue_limit(at.port1.port->default_queue(), 0);
     },
     false},

    // What the receiving interface did.
    {"an access list in and uRPF",
     [](const scene& at) {
         at.steer(srv6_service_leaf(at.cp, SRV6_FUNC_T_ENCAPS_RED, service,
                                    {along(at, {sid1, sid2}, at.out.load_entry())}));
         at.cp.write_tcam(
             TCAM_ID_IPV4_ACL, 8,
             {tcam_match().to("10.1.3.0/24").then(acl_deny(at.cp)), tcam_match().then(acl_permit(at.cp))});
         apply_acl(at.port0, direction::in, TCAM_ID_IPV4_ACL, 8);
         at.port0.set(in_f::ipv4_rpf_check_bit, 1).set(in_f::ipv6_rpf_check_bit, 1);
     }},
    {"an interface in that SRv6 refuses",
     [](const scene& at) {
         at.steer(srv6_service_leaf(at.cp, SRV6_FUNC_T_ENCAPS_RED, service,
                                    {along(at, {sid1}, at.out.load_entry())}));
         at.port0.set(in_f::ipv4_bpa_dst_bit, 1);
     }},
};

INSTANTIATE_TEST_SUITE_P(Edges, PlainSrv6, testing::ValuesIn(head_end_cases),
                         [](const auto& info) { return edge_case_name(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Edges, PlainSrv6ToTrafficManager, testing::ValuesIn(head_end_cases),
                         [](const auto& info) { return edge_case_name(info.param.name); });

}  // namespace
}  // namespace fwd
