// Layouts whose ports have a receive queue for each I/O thread: every frame leaves once, by the port of
// its route, and the frames of a flow leave in the order in which they came.
#include <map>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "controlplane/qos.h"
#include "support/router.h"

namespace fwd {
namespace {

struct spread_layout {
    std::string name;
    decltype(router_options::threads) threads;
    unsigned rx_queues;
    bool tm = false;
};

struct SpreadLayouts : Router, testing::WithParamInterface<spread_layout> {
    SpreadLayouts()
        : Router({.threads = GetParam().threads,
                  .agent = GetParam().tm ? "tm_enabled" : "",
                  .rx_queues = GetParam().rx_queues}) {}
};

// By the IPv4 addresses.
frame_bytes flow_of(const frame_bytes& frame) {
    constexpr size_t addresses_at = 14 + 12;
    return {frame.begin() + addresses_at, frame.begin() + addresses_at + 8};
}

std::map<frame_bytes, std::vector<frame_bytes>> by_flow(const std::vector<frame_bytes>& frames) {
    std::map<frame_bytes, std::vector<frame_bytes>> flows;
    for (const frame_bytes& frame : frames) flows[flow_of(frame)].push_back(frame);
    return flows;
}

TEST_P(SpreadLayouts, KeepEachFlowInOrderOnItsOwnPort) {
    constexpr u32 flows = 24, rounds = 10;
    const std::pair<cp_interface*, std::string> routes[] = {{&port1, "10.1"}, {&port3, "10.3"}};
    for (u32 n = 0; const auto& [out, prefix] : routes) {
        cp.route(prefix + ".0.0/16", cp.path(*out, neighbour));
        if (!GetParam().tm) continue;
        insert_default_queue(cp, default_queue_nodes(out->port->index, 50 + n, 100 + n));
        out->set(uidb_global_egress_log_st::port_default_qid_32b, (100 + n++) * 8 + 1);
    }

    std::map<const cp_interface*, std::vector<frame_bytes>> expected;
    for (u32 round = 0; round < rounds; round++) {
        for (cp_interface* in : {&port0, &port2}) {
            for (u32 flow = 0; flow < flows; flow++) {
                const auto& [out, prefix] = routes[flow % 2];
                const auto packet = ip_udp(fmt::format("10.{}.0.{}", in == &port0 ? 0 : 2, flow + 2),
                                           fmt::format("{}.{}.{}", prefix, flow, flow + 1),
                                           {.payload = counting_bytes(18 + round)});
                offer(*in->port, arriving(*in, packet));
                expected[out].push_back(leaving(*out, hop(packet)));
            }
        }
    }
    const outcome result = settle();
    EXPECT_THAT(result.sent_on(port0), testing::IsEmpty());
    EXPECT_THAT(result.sent_on(port2), testing::IsEmpty());
    for (const auto& [out, prefix] : routes) {
        EXPECT_EQ(result.sent_on(*out).size(), expected[out].size()) << prefix;
        EXPECT_EQ(by_flow(result.sent_on(*out)), by_flow(expected[out])) << prefix;
    }
}

// Two I/O threads feed one worker, one feeds two, and a port's two queues go to two of four threads.
INSTANTIATE_TEST_SUITE_P(
    , SpreadLayouts,
    testing::Values(spread_layout{"FourEach", {{"rx0", 4}, {"worker0", 4}, {"tx0", 1}}, 4},
                    spread_layout{"TwoEach", {{"rx0", 2}, {"worker0", 2}, {"tx0", 1}}, 2},
                    spread_layout{"TwoToFour", {{"rx0", 2}, {"worker0", 4}, {"tx0", 1}}, 2},
                    spread_layout{"FourToTwo", {{"rx0", 4}, {"worker0", 2}, {"tx0", 1}}, 4},
                    spread_layout{"TwoQueuesOfFour", {{"rx0", 4}, {"worker0", 4}, {"tx0", 1}}, 2},
                    spread_layout{"TrafficManager", {{"rx0", 4}, {"worker0", 4}, {"tx0", 2}}, 4, true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace fwd
