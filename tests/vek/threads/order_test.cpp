// In every layout of threads, with the traffic manager or without: neither a trace nor a packet that takes
// the longer way through both stage nodes changes any packet's fate or the order of a flow.
#include <map>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "controlplane/qos.h"
#include "host/threads.h"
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
