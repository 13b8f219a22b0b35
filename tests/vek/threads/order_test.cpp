// In every layout of threads, with the traffic manager or without: neither a trace nor a packet that takes
// the longer way through both stage nodes changes any packet's fate or the order of a flow.
#include <chrono>
#include <map>
#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "controlplane/qos.h"
#include "host/threads.h"
#include "npu/settings.h"
#include "support/ring_port.h"
#include "support/router.h"

namespace fwd {
namespace {

struct order_layout {
    std::string name;
    decltype(router_options::threads) threads;
    bool tm = false;
    bool passes = true;  // whether a plain packet goes straight to its port, or to "vek-tx" for its queue
};

struct FlowOrder : Router, testing::WithParamInterface<order_layout> {
    FlowOrder() : Router({.threads = GetParam().threads, .agent = GetParam().tm ? "tm_enabled" : ""}) {
        cp.route("10.1.0.0/16", cp.path(port1, neighbour));
        if (!GetParam().tm) return;
        insert_default_queue(cp, default_queue_nodes(port1.port->index, 50, 100));
        port1.set(uidb_global_egress_log_st::port_default_qid_32b, 100 * 8 + 1);
    }

    // The packets that the stage node ran on, on every thread.
    static u64 packets_in(std::string_view node) {
        u64 packets = 0;
        for (const vlib_worker_thread_t& thread : vlib_worker_threads())
            packets += thread.vm->node(vlib_node_by_name(node)).vectors;
        return packets;
    }

    // The nth packet of a flow of UDP to 10.1.0.2 from `source`, numbered in its payload.
    static frame_bytes numbered(const std::string& source, u32 n) {
        return ip_udp(source, "10.1.0.2", {.payload = frame_bytes{u8(n)} + counting_bytes(17)});
    }
};

// The packets of one flow, sent at once with the first few traced, leave in the order in which they came,
// each as it would untraced; and the trace holds them.
TEST_P(FlowOrder, KeepATracedFlowInOrder) {
    std::vector<frame_bytes> in, expected;
    for (u32 n = 0; n < 26; n++) {
        in.push_back(arriving(port0, numbered("10.0.0.2", n)));
        expected.push_back(leaving(port1, hop(numbered("10.0.0.2", n))));
    }
    for (const u32 traced : {0, 1, 5, 26}) {
        run("clear trace");
        if (traced) run(fmt::format("trace add dpdk-input {}", traced));
        EXPECT_EQ(send(port0, in).sent_on(port1), expected) << traced << " traced";
        const std::string trace = run("show trace");
        EXPECT_EQ(trace.starts_with("No packets"), traced == 0) << trace;
        if (traced) {
            EXPECT_THAT(trace, HasSubstr(fmt::format("Packet {}\n", traced)));
        }
        EXPECT_THAT(trace, Not(HasSubstr(fmt::format("Packet {}\n", traced + 1))));
    }
}

// A flow whose first packet takes the longer way keeps its order, and so does another flow in the same
// frame, however the two are interleaved; but only the first flow follows its packet the longer way.
TEST_P(FlowOrder, KeepEachOfTwoInterleavedFlowsInOrderAndHoldBackOnlyTheFirst) {
    std::map<std::string, std::vector<frame_bytes>> expected;
    std::vector<frame_bytes> in;
    for (u32 n = 0; n < 40; n++) {
        const std::string source = n % 3 == 1 ? "10.0.0.3" : "10.0.0.2";
        in.push_back(arriving(port0, numbered(source, n)));
        expected[source].push_back(leaving(port1, hop(numbered(source, n))));
    }
    run("trace add dpdk-input 1");
    std::map<std::string, std::vector<frame_bytes>> left;
    for (const frame_bytes& frame : send(port0, in).sent_on(port1)) {
        constexpr size_t source_at = 14 + 12;
        left[fmt::format("10.0.0.{}", frame.at(source_at + 3))].push_back(frame);
    }
    EXPECT_EQ(left, expected);
    // Where the test's own thread takes the frame in, it comes whole.
    if (GetParam().threads.empty()) {
        EXPECT_EQ(packets_in("vek-egress"), GetParam().passes ? expected["10.0.0.2"].size() : in.size());
    }
}

// A worker that has fallen behind takes more than a frame from its inbox in one turn of its loop, and the
// stage nodes run each frame in turn before anything goes on to the ports: a packet of the second frame
// must not go straight to its port while one of its flow from the first still takes the longer way. Two
// postings of 200 packets each, which the I/O thread makes while the worker takes nothing in, come to the
// worker as two frames in one turn.
TEST_P(FlowOrder, KeepATracedFlowInOrderAcrossTheFramesOfOneTurn) {
    const thread_range workers = vlib_threads_of_role("worker0"), inputs = vlib_threads_of_role("rx0");
    if (!workers.count) GTEST_SKIP() << "no worker takes frames from an inbox";
    constexpr u32 posting = 200, count = 2 * posting;
    std::vector<frame_bytes> expected;
    const auto numbered_in_two = [](u32 n) {
        return ip_udp("10.0.0.2", "10.1.0.2",
                      {.payload = frame_bytes{u8(n >> 8), u8(n)} + counting_bytes(16)});
    };
    for (u32 n = 0; n < count; n++) expected.push_back(leaving(port1, hop(numbered_in_two(n))));
    cp.sync();
    const auto polling = [](thread_range threads, bool on) {
        const barrier_guard still;
        for (u32 thread = threads.first; threads.contains(thread); thread++)
            vlib_worker_threads()[thread].vm->node(vlib_node_by_name("dpdk-input")).set_polling(on);
    };
    run("trace add dpdk-input 5");
    polling(workers, false);
    for (u32 n = 0; n < count; n += posting) {
        polling(inputs, false);
        for (u32 i = n; i < n + posting; i++)
            ASSERT_TRUE(ring_of(*port0.port).send(arriving(port0, numbered_in_two(i))));
        polling(inputs, true);
        for (const auto start = std::chrono::steady_clock::now(); packets_in("dpdk-input") < n + posting;
             std::this_thread::sleep_for(std::chrono::microseconds(100)))
            ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(1))
                << "the frames never came";
    }
    polling(workers, true);
    EXPECT_EQ(settle().sent_on(port1), expected);
}

// Frames as they left, by their flow: the IP version and source address.
std::map<frame_bytes, std::vector<frame_bytes>> by_flow(const std::vector<frame_bytes>& frames) {
    std::map<frame_bytes, std::vector<frame_bytes>> flows;
    for (const frame_bytes& frame : frames) {
        const bool v6 = frame.at(14) >> 4 == 6;
        const auto source = frame.begin() + 14 + (v6 ? 8 : 12);
        flows[frame_bytes{frame.at(14)} + frame_bytes(source, source + (v6 ? 16 : 4))].push_back(frame);
    }
    return flows;
}

// In a frame of three interleaved flows, two of IPv4 and one of IPv6, one packet of the first takes the
// longer way through both stage nodes, for what it is or how its path takes it: every flow leaves in the
// order in which it came, as through both stage nodes, and a packet of the first flow behind the odd one
// follows it.
TEST_P(FlowOrder, KeepEachFlowInOrderBehindAPacketOfItThatTakesTheLongerWay) {
    const cp_path narrow = cp.path(port1, neighbour);
    cp.route("10.2.0.0/16", narrow);
    cp.route("2001:db8:1::/48", cp.path(port1, neighbour));
    auto tx = narrow.tx;
    tx.set(tx_adj_st::l3_mtu, 400);  // as small as the router fragments for
    struct odd_case {
        std::string_view name;
        packet_options odd;  // of the first flow's packet at `at`
        u32 traced = 0;      // the first packets of the frame traced
        // Straight behind it a fragment with no route, which the plain decode sends elsewhere, so that the
        // rest of its flow comes in a later run of the frame's plain packets.
        bool apart = false;
    };
    const odd_case cases[] = {
        {"longer than its path's MTU, fragmented", {.payload = counting_bytes(600)}},
        {"a fragment, which the plain decode declines", {.fragment = 0x2000}},
        {"with an option, which the plain decode declines", {.router_alert = true}},
        {"traced, at the frame's start", {}, 1},
        {"longer than its path's MTU, its flow going on past a packet sent elsewhere",
         {.payload = counting_bytes(600)},
         0,
         true},
    };
    for (const odd_case& odd : cases) {
        SCOPED_TRACE(odd.name);
        std::vector<frame_bytes> in;
        for (u32 n = 0; n < 36; n++) {
            packet_options options{.payload = frame_bytes{u8(n)} + counting_bytes(17)};
            if (n == (odd.traced ? 0 : 9)) options = odd.odd;
            const std::string_view destination = n % 3 == 2 ? "2001:db8:1::2" : "10.2.0.2";
            const std::string source = n % 3 == 0 ? "10.0.0.2" : n % 3 == 1 ? "10.0.0.3" : "2001:db8::2";
            in.push_back(arriving(port0, ip_udp(source, std::string(destination), options)));
            if (odd.apart && n == 9)
                in.push_back(arriving(port0, ip_udp("10.0.0.9", "10.9.0.2", {.fragment = 0x2000})));
        }
        const auto sent_by = [&](bool two_nodes) {
            {
                const barrier_guard still;
                plane_settings.two_stage_nodes = two_nodes;
            }
            run("clear trace");
            if (odd.traced) run(fmt::format("trace add dpdk-input {}", odd.traced));
            const std::vector<frame_bytes> sent = send(port0, in).sent_on(port1);
            const barrier_guard still;
            plane_settings.two_stage_nodes = false;
            return sent;
        };
        const u64 ingress_before = packets_in("vek-ingress"), egress_before = packets_in("vek-egress");
        const auto plain = by_flow(sent_by(false));
        const u64 by_ingress = packets_in("vek-ingress") - ingress_before,
                  by_egress = packets_in("vek-egress") - egress_before;
        EXPECT_EQ(plain, by_flow(sent_by(true)));
        EXPECT_EQ(plain.size(), 3U);
        // Where the test's own thread takes the frame in, it comes whole: the other flows pass both stage
        // nodes by, forwarded by the input node.
        if (GetParam().threads.empty() && GetParam().passes) {
            EXPECT_LE(by_ingress, in.size() / 3);
            EXPECT_LE(by_egress, in.size() / 3 + 4);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    , FlowOrder,
    testing::Values(
        order_layout{"MainCore", {}}, order_layout{"Superworker", {{"superworker", 1}}},
        order_layout{"RxWorkerTx", {{"rx0", 1}, {"worker0", 1}, {"tx0", 1}}},
        order_layout{"SeveralWorkers", {{"rx0", 2}, {"worker0", 3}, {"tx0", 1}}},
        order_layout{"MainCoreTrafficManager", {}, true},
        order_layout{"SeveralWorkersTrafficManagers", {{"rx0", 2}, {"worker0", 3}, {"tx0", 2}}, true, false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace fwd
