#include "dplane/monitor/intercept.h"

#include "monitored_router.h"

namespace fwd {
namespace {

const mediation_options over_ipv4{"192.0.2.1", "198.51.100.7", 5000, 0x01020304, 0xa0};
const mediation_options over_ipv6{"2001:db8:a::1", "2001:db8:b::7", 5000, 0x01020304, 0xa0};

// As libtins builds it, but for the identification and the missing UDP checksum.
frame_bytes envelope(bool v6, const frame_bytes& content) {
    const packet_options options{255, 0xa0, 5000, 5000, from_hex("01020304") + content};
    auto packet =
        v6 ? ip_udp("2001:db8:a::1", "2001:db8:b::7", options) : ip_udp("192.0.2.1", "198.51.100.7", options);
    header_at<udp_hdr_st>(&packet.at(v6 ? sizeof(ipv6_hdr_st) : sizeof(ipv4_hdr_st))).checksum = be16(0);
    if (!v6) header_at<ipv4_hdr_st>(packet.data()).id = be16(0xface);
    return hop(packet, 0);
}

template <class Base>
class Tapped : public Monitored<Base> {
protected:
    void route_to_devices() {
        for (const char* network : {"198.51.100.0/24", "2001:db8:b::/48"}) this->cp.route(network, to_device);
    }

    // Answers the rule's counters.
    hvx_lptr_t tap(const cp_mediation_device& device) {
        const auto result = intercept_to(this->cp, device);
        this->cp.write_tcam(this->either(TCAM_ID_IPV4_LI, TCAM_ID_IPV6_LI), 0,
                            {tcam_match().from(this->flow.source).dst_port(2000).then(result)});
        this->port0.set(uidb_global_ingress_log_st::v4_li_enable, 1);
        this->port0.set(uidb_global_ingress_log_st::v6_li_enable, 1);
        return result[hvx_acl_ipv4_li_result_log_st::stats_ace_id];
    }

    sent_frame copy_of(const frame_bytes& content, bool v6 = false) const {
        return {this->port3, leaving(this->port3, envelope(v6, content))};
    }

    const cp_path to_device = this->cp.path(this->port3, neighbour, 9000);
};

class InterceptOf : public testing::WithParamInterface<test_flow>, public ClassifyingRouter {
protected:
    InterceptOf() : ClassifyingRouter(GetParam()) {}
};
using InterceptEitherFamily = Tapped<InterceptOf>;
INSTANTIATE_TEST_SUITE_P(, InterceptEitherFamily, testing::Values(ipv4_flow, ipv6_flow),
                         [](const auto& which) { return which.param.v6 ? "IPv6" : "IPv4"; });

TEST_P(InterceptEitherFamily, SendsWhatWasReceivedInEitherEnvelope) {
    route_to_devices();
    const auto big = flow.packet({.payload = counting_bytes(either(1472, 1452))});
    const auto other = flow.packet({.dst_port = 2001});
    for (const bool v6 : {false, true}) {
        const auto device = add_mediation_device(cp, v6 ? over_ipv6 : over_ipv4);
        const hvx_lptr_t counters = tap(device);
        EXPECT_THAT(route(big), Sent({routed(big), copy_of(big, v6)}));
        EXPECT_THAT(route(other), Routed(other));
        EXPECT_THAT(send(port0, under({{100}}, packet)), Sent({switched(packet), copy_of(packet, v6)}));
        EXPECT_THAT(send(port0, under({{0}, {0}, {500}}, packet)),
                    Sent({routed(packet), copy_of(packet, v6)}));
        EXPECT_EQ(counted(counters, LI_STATS_COPIED).bytes, 3U);
        EXPECT_EQ(counted(device.record[li_md_table_st::tap_stats_id], LI_STATS_COPIED).bytes, v6 ? 0U : 3U);
    }
}

TEST_P(InterceptEitherFamily, ForwardsThePacketThoughTheDeviceHasNoRoute) {
    tap(add_mediation_device(cp, either(over_ipv4, over_ipv6)));
    EXPECT_THAT(route(packet),
                AllOf(Routed(packet), Counted(either(counter::ipv4_li_no_match_on_prefix_lookup,
                                                     counter::ipv6_li_no_match_on_prefix_lookup))));
}

using Intercept = Tapped<ClassifyingRouter>;

TEST_F(Intercept, ReachesTheDeviceOverLabels) {
    const auto next_hop = labelled_hop(cp, to_device, 300, {400});
    bind_label(cp, 300, switching_leaf(cp, {next_hop}));
    cp.route("198.51.100.0/24", cp.leaf_over({next_hop}));
    tap(add_mediation_device(cp, over_ipv4));
    const auto copy =
        leaving(port3, labelled({{400, 255, 5}}, envelope(false, packet)), {.type = ETHERTYPE_MPLS});
    EXPECT_THAT(route(packet), Sent({routed(packet), {port3, copy}}));
}

TEST_F(Intercept, CountsWhatItsPolicerRefuses) {
    route_to_devices();
    const hvx_lptr_t counters = tap(add_mediation_device(cp, over_ipv4));
    const outcome result =
        send(port0, std::vector(800, arriving(port0, flow.packet({.payload = counting_bytes(1400)}))));
    EXPECT_THAT(result.sent_on(port1), SizeIs(800));
    const u64 refused = counted(counters, LI_STATS_POLICED).bytes;
    EXPECT_GT(refused, 0U);
    EXPECT_THAT(result.sent_on(port3), SizeIs(800 - refused));
}

TEST_F(Intercept, SendsACircuitsFramesWhole) {
    route_to_devices();
    cross_connect(cp, port1, port2);
    const auto device = add_mediation_device(cp, over_ipv4);
    intercept(port1, direction::in, device);
    intercept(port1, direction::out, device);
    const auto frame = ethernet(far_host, neighbour, ETHERTYPE_IPV4, packet);
    EXPECT_THAT(send(port1, frame), Sent({{port2, frame}, copy_of(frame)}));
    EXPECT_THAT(send(port2, frame), Sent({{port1, frame}, copy_of(frame)}));
}

TEST_F(Intercept, RunsBesideTheOtherMonitors) {
    route_to_devices();
    tap(add_mediation_device(cp, over_ipv4));
    mirror(cp, port0, direction::in, add_circuit(cp, port2));
    sample_flows(port0, direction::in);
    cp.enable_punt(PUNT_NETFLOW);
    const outcome result = route(packet);
    EXPECT_THAT(result.sent, testing::UnorderedElementsAre(routed(packet), copy_of(packet),
                                                           sent_frame(port2, arriving(port0, packet))));
    EXPECT_THAT(result.punts, SizeIs(1));
}

}  // namespace
}  // namespace fwd
