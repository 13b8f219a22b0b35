// Layouts whose ports have a receive queue for each I/O thread: every frame leaves once, by the port of
// its route, and the frames of a flow leave in the order in which they came, also when a flow comes on
// two ports, when it is cut into fragments, and when a worker's inbox is full.
#include <chrono>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "controlplane/qos.h"
#include "host/threads.h"
#include "support/ring_port.h"
#include "support/router.h"

namespace fwd {
namespace {

struct spread_layout {
    std::string name;
    decltype(router_options::threads) threads;
    unsigned rx_queues;
    bool tm = false;
    unsigned one_queue_ports = 0;  // the first ports, which a device gives one queue
};

constexpr unsigned spread_buffers = 32768;

struct SpreadLayouts : Router, testing::WithParamInterface<spread_layout> {
    SpreadLayouts()
        : Router({.threads = GetParam().threads,
                  .agent = GetParam().tm ? "tm_enabled" : "",
                  .ring_size = 16384,  // so that a port out takes all that a test sends at once
                  .rx_queues = GetParam().rx_queues,
                  .one_queue_ports = GetParam().one_queue_ports,
                  // The first lane's pool, a quarter of them, takes all that a port of one queue receives.
                  .buffers = spread_buffers}) {}
};

// By the IPv4 addresses.
frame_bytes flow_of(const frame_bytes& frame) {
    constexpr size_t addresses_at = 14 + 12;
    return {frame.begin() + addresses_at, frame.begin() + addresses_at + 8};
}

// The traffic manager of a port, by the port table's column.
unsigned traffic_manager_of(const std::string& port_table, u32 port) {
    std::istringstream rows(port_table);
    for (std::string row; std::getline(rows, row);) {
        std::istringstream words(row);
        u32 index = 0;
        unsigned tm = 0;
        if (words >> index >> tm && index == port) return tm;
    }
    throw std::logic_error(fmt::format("port {} is not in the port table", port));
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
    // With a transmit thread for each port, the two ports out run their traffic managers on two threads.
    if (GetParam().tm && GetParam().threads.back().second >= 4) {
        const std::string ports = run("show dpa port-config");
        EXPECT_NE(traffic_manager_of(ports, port1.port->index), traffic_manager_of(ports, port3.port->index))
            << ports;
    }
    const outcome result = settle();
    EXPECT_THAT(result.sent_on(port0), testing::IsEmpty());
    EXPECT_THAT(result.sent_on(port2), testing::IsEmpty());
    for (const auto& [out, prefix] : routes) {
        EXPECT_EQ(result.sent_on(*out).size(), expected[out].size()) << prefix;
        EXPECT_EQ(by_flow(result.sent_on(*out)), by_flow(expected[out])) << prefix;
    }
}

// A flow that comes on two ports keeps the order in which each port received it: its frames hash alike,
// so on either port they go to one queue and one worker.
TEST_P(SpreadLayouts, KeepAFlowOnTwoPortsInTheOrderOfEach) {
    constexpr u32 flows = 12, rounds = 12;
    cp.route("10.1.0.0/16", cp.path(port1, neighbour));
    // By flow and by the port that it came on, the first byte of the payload.
    std::map<std::pair<frame_bytes, u8>, std::vector<frame_bytes>> expected, left;
    for (u32 round = 0; round < rounds; round++) {
        for (u32 flow = 0; flow < flows; flow++) {
            for (cp_interface* in : {&port0, &port2}) {
                const u8 from = in == &port0 ? 0 : 2;
                const auto packet = ip_udp(fmt::format("10.9.0.{}", flow + 2), fmt::format("10.1.{}.1", flow),
                                           {.payload = frame_bytes{from, u8(round)} + counting_bytes(16)});
                offer(*in->port, arriving(*in, packet));
                const frame_bytes out = leaving(port1, hop(packet));
                expected[{flow_of(out), from}].push_back(out);
            }
        }
    }
    const outcome result = settle();
    constexpr size_t payload_at = 14 + 20 + 8;
    for (const frame_bytes& out : result.sent_on(port1))
        left[{flow_of(out), out.at(payload_at)}].push_back(out);
    EXPECT_EQ(result.sent_on(port1).size(), flows * rounds * 2);
    EXPECT_EQ(left, expected);
    EXPECT_THAT(result.sent_on(port0), testing::IsEmpty());
    EXPECT_THAT(result.sent_on(port2), testing::IsEmpty());
}

// Fragments carry no ports, so the flows go by the addresses alone: the fragments of a datagram stay with
// the whole datagrams of their addresses, in order.
TEST_P(SpreadLayouts, KeepFragmentsWithTheirFlowInOrder) {
    constexpr u32 flows = 16, rounds = 8;
    constexpr u16 more = 0x2000;
    cp.route("10.1.0.0/16", cp.path(port1, neighbour));
    std::vector<frame_bytes> expected;
    for (u32 round = 0; round < rounds; round++) {
        for (u32 flow = 0; flow < flows; flow++) {
            const std::string from = fmt::format("10.0.0.{}", flow + 2), to = fmt::format("10.1.{}.1", flow);
            const frame_bytes payload = frame_bytes{u8(round)} + counting_bytes(23);
            // A whole datagram of other ports, then one in three fragments of 32 bytes, the first of them
            // UDP's header and the payload.
            const frame_bytes pieces[] = {
                ip_udp(from, to, {.src_port = u16(3000 + round), .payload = payload}),
                ip_udp(from, to, {.payload = payload, .fragment = more}),
                ip_raw(from, to, 17, {.payload = payload + counting_bytes(8), .fragment = more | 4}),
                ip_raw(from, to, 17, {.payload = payload + counting_bytes(8), .fragment = 8}),
            };
            for (const frame_bytes& packet : pieces) {
                offer(*port0.port, arriving(port0, packet));
                expected.push_back(leaving(port1, hop(packet)));
            }
        }
    }
    const outcome result = settle();
    EXPECT_EQ(result.sent_on(port1).size(), expected.size());
    EXPECT_EQ(by_flow(result.sent_on(port1)), by_flow(expected));
}

// While the workers take nothing from their inboxes, the I/O threads fill them and then hold the bursts
// that did not fit; once the workers go on, those leave too, none lost and none out of order.
TEST_P(SpreadLayouts, HoldWhatAFullInboxCannotTakeInOrder) {
    constexpr u32 flows = 64, rounds = 80;  // 2,560 frames a worker of four, more than its inbox holds
    cp.route("10.1.0.0/16", cp.path(port1, neighbour));
    if (GetParam().tm) {
        insert_default_queue(cp, default_queue_nodes(port1.port->index, 50, 100));
        port1.set(uidb_global_egress_log_st::port_default_qid_32b, 100 * 8 + 1);
    }
    std::vector<frame_bytes> arriving_frames, expected;
    for (u32 round = 0; round < rounds; round++) {
        for (u32 flow = 0; flow < flows; flow++) {
            for (cp_interface* in : {&port0, &port2}) {
                const auto packet = ip_udp(fmt::format("10.{}.0.{}", in == &port0 ? 0 : 2, flow + 2),
                                           fmt::format("10.1.{}.1", flow),
                                           {.payload = frame_bytes{u8(round)} + counting_bytes(17)});
                arriving_frames.push_back(arriving(*in, packet));
                expected.push_back(leaving(port1, hop(packet)));
            }
        }
    }
    cp.sync();
    const auto take_in = [](bool taking) {
        const barrier_guard still;
        const thread_range workers = vlib_threads_of_role("worker0");
        for (u32 worker = workers.first; workers.contains(worker); worker++)
            vlib_worker_threads()[worker].vm->node(vlib_node_by_name("dpdk-input")).set_polling(taking);
    };
    take_in(false);
    for (size_t n = 0; n < arriving_frames.size(); n++)
        ASSERT_TRUE(ring_of(*(n % 2 ? port2 : port0).port).send(arriving_frames[n])) << n;
    for (const auto start = std::chrono::steady_clock::now();
         node_errors("dpdk-input", "held for a full worker inbox") == 0;
         std::this_thread::sleep_for(std::chrono::microseconds(100)))
        ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(2)) << "no inbox filled";
    take_in(true);
    const outcome result = settle();
    EXPECT_EQ(result.sent_on(port1).size(), expected.size());
    EXPECT_EQ(by_flow(result.sent_on(port1)), by_flow(expected));
}

// What a worker drops goes back to the pool that it came from, of whichever lane: the fixture checks at
// its end that each pool got its own back.
TEST_P(SpreadLayouts, GiveWhatIsDroppedBackToItsLane) {
    constexpr u32 flows = 64;
    for (u32 flow = 0; flow < flows; flow++)
        offer(*port0.port,
              arriving(port0, ip_udp(fmt::format("10.0.0.{}", flow + 2), fmt::format("10.7.{}.1", flow))));
    const outcome result = settle();
    EXPECT_THAT(result.sent, testing::IsEmpty());
    EXPECT_EQ(result.counted.at(counter::ipv4_ingress_no_match_on_prefix_lookup), flows);
}

// Each lane has a pool of its own, of an equal share of the buffers; the fixture checks at its end that
// each pool got all of its own buffers back.
TEST_P(SpreadLayouts, GiveEachLaneAPoolOfItsOwn) {
    const std::vector<buffer_pool_info> pools = vlib_buffer_pools();
    ASSERT_EQ(pools.size(), GetParam().rx_queues);
    for (u32 lane = 0; lane < pools.size(); lane++) {
        EXPECT_EQ(pools[lane].lane, lane);
        EXPECT_EQ(pools[lane].size, spread_buffers / pools.size());
    }
    EXPECT_THAT(run("show buffers"), testing::HasSubstr(pools.back().name));
}

// The nth queue of every port that has several is polled by an I/O thread of the nth lane, whose workers
// take from the nth lane's pool as the queue does: the lanes share out the I/O threads in order, as the
// threads share out the workers, so that the queues of a port reach as many workers as they can. A port
// of one queue spreads over all the workers, and every I/O thread has something to poll.
TEST_P(SpreadLayouts, PollTheNthQueueOfEachPortOnTheNthLane) {
    const unsigned io_threads = GetParam().threads[0].second, workers = GetParam().threads[1].second;
    const unsigned lanes = GetParam().rx_queues;
    const std::string placement = run("show receive");
    std::istringstream rows(placement);
    std::map<unsigned, unsigned> queues_of;            // by the fixture's port
    std::map<unsigned, std::set<std::string>> fed_by;  // the first worker of each queue, by port
    std::set<std::string> polling;
    std::string row;
    std::getline(rows, row);
    while (std::getline(rows, row)) {
        std::istringstream words(row);
        std::string port, thread, fed;
        unsigned queue = 0;
        ASSERT_TRUE(words >> port >> queue >> thread && std::getline(words >> std::ws, fed)) << row;
        const cp_interface* const ports[] = {&port0, &port1, &port2, &port3};
        const auto named = std::ranges::find(ports, port, &cp_interface::name);
        ASSERT_NE(named, std::end(ports)) << row;
        const unsigned n = named - std::begin(ports);
        ++queues_of[n];
        polling.insert(thread);
        ASSERT_TRUE(thread.starts_with("rx0_")) << row;
        const unsigned io_thread = std::stoul(thread.substr(4));
        if (n < GetParam().one_queue_ports) {
            EXPECT_EQ(fed, fmt::format("wk0_0 to wk0_{}", workers - 1)) << placement;
        } else {
            EXPECT_EQ(io_thread * lanes / io_threads, queue) << placement;
            fed_by[n].insert(fed.substr(0, fed.find(' ')));
            EXPECT_THAT(fed, testing::StartsWith(fmt::format("wk0_{}", io_thread * workers / io_threads)))
                << placement;
        }
    }
    for (unsigned n = 0; n < 4; n++)
        EXPECT_EQ(queues_of[n], n < GetParam().one_queue_ports ? 1 : lanes) << placement;
    EXPECT_EQ(polling.size(), io_threads) << placement;
    for (const auto& [port, first_workers] : fed_by)
        EXPECT_EQ(first_workers.size(), std::min(workers, lanes)) << "port " << port << "\n" << placement;
}

// Two I/O threads feed one worker, one feeds two, and a port's two queues go to two of four threads, which
// feed four workers or two. With the traffic manager, two or four transmit threads each run it for their
// own ports.
INSTANTIATE_TEST_SUITE_P(
    , SpreadLayouts,
    testing::Values(spread_layout{"FourEach", {{"rx0", 4}, {"worker0", 4}, {"tx0", 1}}, 4},
                    spread_layout{"TwoEach", {{"rx0", 2}, {"worker0", 2}, {"tx0", 1}}, 2},
                    spread_layout{"TwoToFour", {{"rx0", 2}, {"worker0", 4}, {"tx0", 1}}, 2},
                    spread_layout{"FourToTwo", {{"rx0", 4}, {"worker0", 2}, {"tx0", 1}}, 4},
                    spread_layout{"TwoQueuesOfFour", {{"rx0", 4}, {"worker0", 4}, {"tx0", 1}}, 2},
                    spread_layout{"TwoQueuesOfFourToTwo", {{"rx0", 4}, {"worker0", 2}, {"tx0", 1}}, 2},
                    spread_layout{"OneQueuePortFirst", {{"rx0", 4}, {"worker0", 4}, {"tx0", 1}}, 4, false, 1},
                    spread_layout{
                        "OneQueuePortsFirst", {{"rx0", 2}, {"worker0", 4}, {"tx0", 1}}, 2, false, 2},
                    spread_layout{"TrafficManager", {{"rx0", 4}, {"worker0", 4}, {"tx0", 2}}, 4, true},
                    spread_layout{"TrafficManagers", {{"rx0", 4}, {"worker0", 4}, {"tx0", 4}}, 4, true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace fwd
