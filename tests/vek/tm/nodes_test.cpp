// The traffic manager under traffic, in every thread layout.
#include "support/ring_port.h"
#include "tm/config.h"
#include "vek/tm/tm_router.h"

namespace fwd {
namespace {

using thread_roles = decltype(router_options::threads);
using frames = std::vector<frame_bytes>;

frames operator+(frames front, const frames& back) {
    front.insert(front.end(), back.begin(), back.end());
    return front;
}

// A ring holds one frame less than its size, so a size of 256 gives the port room for 255.
struct EveryLayout : TmRouter, testing::WithParamInterface<thread_roles> {
    static constexpr unsigned port_capacity = 255;
    EveryLayout() : TmRouter({.threads = GetParam(), .ring_size = port_capacity + 1}) {}
};

TEST_P(EveryLayout, QueuedPacketsLeaveTheirPortInOrder) {
    insert_default_queue(cp, default_queue_nodes(port3.port->index, 50, 100));
    // Both lengths go through one queue, so the jumbo frames must come out behind all the small
    // ones.
    const frames small = transmit(port3, 801, 200), jumbo = transmit(port3, 801, 3, 9000);
    const frames second = transmit(port0, port0.port->default_queue(), 7);
    transmit(port0, 8 * 65535, 1);  // there is no such subport
    // Queue ids end at 524287. This one is 524288 above port0's own queue, so it would reach that
    // queue if its high bits were cut off.
    transmit(port0, 8 * 65536 + port0.port->default_queue(), 1);

    const outcome result = settle();
    EXPECT_EQ(result.sent_on(port3), small + jumbo);
    EXPECT_EQ(result.sent_on(port0), second);
    // The count of enqueued packets includes the two that failed: 200 + 3 + 7 + 2 is 212, of which
    // 210 are dequeued.
    EXPECT_EQ(tm_errors("packets enqueued"), 212);
    EXPECT_EQ(tm_errors("packets dequeued"), 210);
    EXPECT_EQ(tm_errors("packets dropped due to failed enqueue"), 2);
}

TEST_P(EveryLayout, RoutedPacketsNeedAQueueAndAreDroppedAtItsLimit) {
    constexpr counter tail_drop = counter::queue_tail_drops_due_to_queue_buffer_limit;
    cp.route("10.1.0.0/16", cp.path(port3, neighbour));
    port3.set(uidb_global_egress_log_st::port_default_qid_32b, 801);
    frames in, out;
    for (u16 n = 0; n < 50; n++) {
        const auto packet = ip_udp("10.0.0.2", "10.1.0.2", {.src_port = n, .payload = counting_bytes(1000)});
        in.push_back(arriving(port0, packet));
        out.push_back(leaving(port3, hop(packet)));
    }
    // The port already points at queue 801, but nothing has configured that queue yet, so the
    // packet is dropped as if over the limit.
    EXPECT_THAT(send(port0, in[0]), Dropped(tail_drop));

    tm_nodes nodes = default_queue_nodes(port3.port->index, 50, 100, ten_megabytes);
    nodes[3].queue_limit = 30'000;
    insert_default_queue(cp, nodes);
    frames sent;
    for (const frame_bytes& frame : in) sent = sent + send(port0, frame).sent_on(port3);
    const u32 queued = backlog(port3, 801);
    // With its headers a frame is about 1042 bytes, so 30,000 bytes are nearly 29 frames. Learning
    // of the length late lets a few more in.
    EXPECT_NEAR(queued, 31, 2);  // the workers learn of the length in steps of 4 KiB
    // The 1 is the packet dropped before the queue was configured.
    EXPECT_EQ(counted(tail_drop), 1 + in.size() - sent.size() - queued);

    insert_default_queue(cp, default_queue_nodes(port3.port->index, 50, 100));
    // The clock stood still, so the first packets left on the burst, the next ones queued and the
    // last were dropped. What survives is therefore a prefix of the list.
    out.resize(sent.size() + queued);
    EXPECT_EQ(sent + settle().sent_on(port3), out);
}

TEST_P(EveryLayout, AFullDeviceHoldsOnlyItsOwnPortAndLosesNothing) {
    const u32 queue = port0.port->default_queue();
    // One frame more than the ring can hold: the last finds no room, and that stops the port.
    const frames taken = transmit(port0, queue, port_capacity + 1);
    until("the port to stop", [&] { return tm_errors("flow control XOFF events") == 1; });

    const frames held = transmit(port0, queue, 100);
    const frames other = transmit(port1, port1.port->default_queue(), 10);
    // The held frames are not in this sum: while port0 is stopped its queue is not dequeued, yet
    // port1 goes on.
    until("the other port to send",
          [&] { return tm_errors("packets dequeued") == taken.size() + other.size(); });
    until("the packets to queue", [&] { return backlog(port0, queue) == held.size(); });
    until("a retry", [&] { return vek_tm_main.flow_of(port0.port->index).xon_try_skipped_counter > 0; });
    EXPECT_EQ(ring_of(*port1.port).receive_all(), other);
    EXPECT_EQ(tm_errors("flow control XON events"), 0);

    frames sent;
    {
        // With the workers stopped, the ring is emptied in one go and nobody can refill it
        // halfway. The frames read here are then exactly those from before the port resumed.
        const barrier_guard at_once;
        sent = ring_of(*port0.port).receive_all();
    }
    until("the port to resume", [&] { return tm_errors("flow control XON events") == 1; });
    EXPECT_EQ(sent + settle().sent_on(port0), taken + held);
    // The waiting frame and the 100 held ones fit in the emptied ring, so the port does not stop
    // again.
    EXPECT_EQ(tm_errors("flow control XOFF events"), 1);
}

TEST_P(EveryLayout, AShapedQueueFollowsTheClockAndSurvivesReconfiguration) {
    allow_log_errors();
    const u32 port = port1.port->index;
    insert_default_queue(cp, default_queue_nodes(port, 50, 100, ten_megabytes));
    const frames offered = transmit(port1, 801, 200, 1000);
    frames sent = settle().sent_on(port1);
    const size_t burst = sent.size();
    EXPECT_NEAR(burst, 12, 2);
    // Ten milliseconds at 10 bytes a microsecond are 100,000 bytes, or 100 frames. Each step earns
    // 5000 bytes, less than the burst of 10,000, so no credit is lost to the cap between steps.
    for (int i = 0; i < 20; i++) advance(0.0005), sent = sent + settle().sent_on(port1);
    EXPECT_NEAR(sent.size() - burst, 100, 4);

    // Its packets cannot move to another vport, but they can take a new rate.
    insert_default_queue(cp, default_queue_nodes(port, 51, 100));
    EXPECT_THAT(cp.refusals(), ElementsAre(cp_refusal{DPA_ERR_DEFAULT_QUEUE, {1}}));
    // Peek is used here for its barrier; the lambda ignores the instance it is given and reads the
    // one from the loop, so that every instance is seen to have kept vport 50.
    for (const tm_t* tm : vek_tm_main.instances())
        EXPECT_EQ(peek(port1, [&](const tm_t&) { return tm->subport[100].vport_index; }), 50);
    EXPECT_GT(peek(port1, [](const tm_t& tm) { return tm.wred[801].iqlen; }), 0)
        << "its limit must go on holding";
    insert_default_queue(cp, default_queue_nodes(port, 50, 100));
    EXPECT_EQ(sent + settle().sent_on(port1), offered);
    // Once the queue is empty, all but 17 buds must be free again, or some were lost along the
    // way.
    EXPECT_EQ(peek(port1, [](const tm_t& tm) { return tm.bud_list.free_count(); }), tm_max_buds - 17);
}

TEST_P(EveryLayout, ARemovedSubportIsEmptiedAndItsNumberComesBack) {
    const log_tm_node_cfg_t vport = vport_node(50, port2.port->index);
    // Queue 160 is 8 * 20, the subport's first. At 1000 kbps, 125 bytes a millisecond, most of the
    // 1000 frames are still queued when the subport is removed.
    const log_tm_node_cfg_t subport = subport_node(20, 50, 1, {.bw_kbps = 1000});
    insert_policy(cp, {vport, subport, weighted_queue_node(160)});
    transmit(port2, 160, 1000);
    const size_t before = settle().sent.size();
    ASSERT_EQ(backlog(port2, 160), 1000 - before);

    remove_policy(cp, {subport});
    // Packets thrown away as garbage count as dequeued too, so this total is reached only when the
    // queue is empty.
    until("the garbage to go", [&] { return tm_errors("packets dequeued") == 1000; });
    const size_t after = settle().sent.size();
    // Packets already taken up for sending still leave by the port, at most one bud of them; the
    // rest are dropped and counted.
    EXPECT_THAT(after, AllOf(testing::Gt(0), testing::Le(tm_bud_packets)));
    EXPECT_EQ(tm_errors("packets dropped due to garbage collection"), 1000 - before - after);

    // The sweep looks at two subports a loop, and may just have passed this one.
    const auto in_use = [] {
        const barrier_guard barrier;
        return std::ranges::any_of(vek_tm_main.instances(),
                                   [](tm_t* tm) { return tm_is_subport_inuse(*tm, 20); });
    };
    // At two subports a loop, a full sweep takes half as many turns as there are subports, which
    // bounds the wait.
    for (int turns = 0; in_use(); turns++) {
        ASSERT_LT(turns, tm_max_subports / 2);
        advance(0);
    }
    // The number returns with another kind of queue and no rate, so a leftover of the old setup
    // would show. Vport 50 was never removed and still leads to port2.
    insert_policy(cp, {subport_node(20, 50), priority_queue_node(160)});
    const frames again = transmit(port2, 160, 3);
    EXPECT_EQ(settle().sent_on(port2), again);
}

INSTANTIATE_TEST_SUITE_P(, EveryLayout,
                         testing::Values(thread_roles{}, thread_roles{{"superworker", 1}},
                                         thread_roles{{"superrx", 1}, {"workerx", 2}},
                                         thread_roles{{"rx0", 1}, {"worker0", 1}, {"tx0", 2}}),
                         [](const auto& info) {
                             // A layout is named after its last role, which must differ between
                             // layouts because the names of the tests must be unique.
                             return info.param.empty() ? "main" : info.param.back().first;
                         });

TEST_F(TmRouter, PassThroughSkipsTheQueuesAndTheTraceShowsThem) {
    insert_default_queue(cp, default_queue_nodes(port1.port->index, 50, 100, ten_megabytes));
    run("test dpa tm passthru on");
    const frames direct = transmit(port1, 801, 100, 1000);
    // These are 100,000 bytes against a burst of 10,000, so they can all leave at once only by
    // going round the shaper.
    EXPECT_EQ(settle().sent_on(port1), direct);
    EXPECT_EQ(tm_errors("packets enqueued"), 0);

    run("test dpa tm passthru off");
    run("trace add vek-tx 1");
    transmit(port1, 801, 100, 1000);
    EXPECT_LT(settle().sent.size(), 20);
    EXPECT_THAT(run("show trace"), HasSubstr("vek-tm: length 1000 queue 801 buffer 0x"));
}

TEST_F(TmRouter, DropsWhatAnUnmappedVportLeadsNowhere) {
    transmit(port0, 8 * 150, 3);
    tm_reset_vport_deq_list(*vek_tm_main.tm[0]);
    EXPECT_THAT(settle(), Vanished());
    EXPECT_EQ(tm_errors("packets dropped due to garbage collection"), 3);
}

TEST_F(TmRouter, DropsAndCountsWhenBudsRunOut) {
    // The buds are taken and never given back. Enqueueing already fails with 11 left, so the pool
    // need not be empty for packets to be refused.
    for (tm_bud_list_t& buds = vek_tm_main.tm[0]->bud_list; buds.free_count() > 11;) buds.alloc();
    transmit(port0, port0.port->default_queue(), 4);
    EXPECT_THAT(settle(), Vanished());
    EXPECT_EQ(tm_errors("packets dropped due to failed enqueue"), 4);
}

TEST(PortAssignment, PrefersThePortsSocketThenTheLeastLoad) {
    using ports = std::vector<tm_port_facts_t>;
    const auto assign = [](const ports& all, std::vector<u8> sockets) {
        return tm_assign_ports(all, sockets);
    };
    // The fastest port is placed first and takes instance 0; the other three add up to only 21,000
    // and so all go to instance 1.
    EXPECT_THAT(assign({{0, 10000}, {0, 1000}, {0, 40000}, {0, 10000}}, {0, 0}), ElementsAre(1, 1, 0, 1));
    // The port without a socket goes by load alone. The last port joins instance 0 on its own
    // socket, although that one already carries 40,000 and the other 2,000.
    EXPECT_THAT(assign({{-1, 40000}, {1, 1000}, {1, 1000}, {0, 1000}}, {0, 1}), ElementsAre(0, 1, 1, 0));
    // No instance is on socket 3, so load decides. A speed of 0 still weighs something: after two
    // such ports instance 1 is the heavier, and the last port goes to instance 0 beside the
    // 15,000.
    EXPECT_THAT(assign({{3, 0}, {3, 0}, {3, 15000}, {3, 0}}, {0, 1}), ElementsAre(1, 1, 0, 0));
}

}  // namespace
}  // namespace fwd
