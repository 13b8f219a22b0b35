/*
 * Tests how the node graph runs: scheduling, error counts, traces, buffers and processes. Small
 * nodes are registered here beside the host's own, and tests hand buffers straight to them with
 * accept or enqueue, then run a turn and look at the counters or at what the nodes wrote down. The
 * number of buffers in use is checked at several points to show who owned and freed them.
 */
#include "host/process.h"
#include "host_fixture.h"

namespace fwd {
namespace {

struct generation {
    u32 left;
};

// Sends each packet and a copy of it round again, until their generation is the last.
void double_up(vlib_node_runtime_t& node, vlib_frame_t frame) {
    ASSERT_LE(frame.size(), FRAME_SIZE);
    for (const u32 index : frame) {
        vlib_buffer_t& buffer = vlib_get_buffer(index);
        // Compared before it is lowered, so a packet that arrives with 0 is spent. The copy is
        // made afterwards and so inherits the lowered number along with the rest of the metadata.
        if (buffer.metadata<generation>().left-- == 0) {
            node.drop(index, 0);
            continue;
        }
        vlib_buffer_t& copy = *vlib_buffer_alloc();
        vlib_buffer_copy_metadata(copy, buffer);
        node.enqueue(0, std::array{index, vlib_buffer_index(copy)});
    }
}

const graph_node doubling{{.name = "double", .function = double_up, .next = {"double"}, .errors = {"spent"}}};

void feed_doubling(u32 generations) {
    vlib_buffer_t& seed = *vlib_buffer_alloc();
    seed.metadata<generation>() = {generations};
    vlib_global_main().node(doubling).accept(vlib_buffer_index(seed));
    host_run_once();
}

TEST_F(Host, RunsACycleThatMultipliesItsPacketsWithinOneLoop) {
    start();
    feed_doubling(11);
    // Starting from one packet, 11 doublings give 2 to the power of 11 = 2048 packets that are
    // dropped. The node saw 1 + 2 + 4 + ... + 2048 = 4095 in all.
    EXPECT_THAT(run("show errors"), testing::ContainsRegex("2048 +double +spent"));
    EXPECT_THAT(run("show run"), testing::ContainsRegex("double +[0-9]+ +4095 "));
    run("clear errors");
    run("clear run");
    EXPECT_THAT(run("show errors") + run("show run"), Not(HasSubstr("double")));
}

TEST_F(Host, CountsAPuntedBufferWithoutFreeingIt) {
    start();
    vlib_node_runtime_t& node = vlib_global_main().node(doubling);
    vlib_buffer_t& buffer = *vlib_buffer_alloc();
    // The punt node counts a buffer under the error that it carries, so this has to be set before
    // it is enqueued.
    buffer.error = node.error(0);
    node.enqueue(vlib_node_add_named_next_with_slot(doubling.index, "error-punt", 5),
                 vlib_buffer_index(buffer));
    host_run_once();
    EXPECT_EQ(vlib_error_count("double", "spent"), 1);
    // The buffer still belongs to the test after the punt, which is why it is freed by hand below.
    EXPECT_EQ(host_buffers_in_use(), 1);
    vlib_buffer_free(buffer);
}

TEST_F(Host, TracesAsManyPacketsAsAskedAndTheirCopies) {
    start();
    run("trace add dpdk-input 1");
    cross(make_frame({0x0806}));
    cross(make_frame());
    const std::string trace = run("show trace");
    EXPECT_THAT(trace, testing::ContainsRegex("^Packet 1\ndpdk-input .*left: .*ethernet-input.*type 0x0806\n"
                                              "cross .main.\n  from interface 1\n.*right-output"));
    // The allowance of one was used up by the first frame, so the second leaves no trace.
    EXPECT_THAT(trace, Not(HasSubstr("Packet 2")));

    run("clear trace");
    run("trace add double 1");
    // One doubling makes a single copy. It is traced as a packet of its own although just one was
    // asked for, and names the packet that it came from.
    feed_doubling(1);
    EXPECT_THAT(run("show trace"), HasSubstr("Packet 2\ncopy of packet 1\ndouble (main)\nerror-drop (main)\n"
                                             "  double: spent\n"));
}

// Sends each buffer by runs to the slot in its metadata; slot 2 stands for a drop.
struct sorted_to {
    u32 slot;
};
std::vector<std::pair<u32, u32>> sorted;  // by the node that took the buffer, in the order taken

void sort_by_slot(vlib_node_runtime_t& node, vlib_frame_t frame) {
    vlib_frame_runs out(node, frame);
    // Runs are built from positions in the frame rather than buffer indexes. A dropped position is
    // not sent at all, so it interrupts a run.
    for (size_t position = 0; position < frame.size(); ++position) {
        const u32 slot = vlib_get_buffer(frame[position]).metadata<sorted_to>().slot;
        if (slot == 2)
            node.drop(frame[position], 0);
        else
            out.send(position, slot);
    }
}

template <u32 Side>
void take_sorted(vlib_node_runtime_t&, vlib_frame_t frame) {
    // The indexes are written down before the buffers are freed, since this node is the last to
    // own them.
    for (const u32 index : frame) sorted.emplace_back(Side, index);
    vlib_buffer_free(frame);
}

const graph_node sorting{
    {.name = "sort", .function = sort_by_slot, .next = {"sorted-0", "sorted-1"}, .errors = {"dropped"}}};
const graph_node sorted_0{{.name = "sorted-0", .function = take_sorted<0>}};
const graph_node sorted_1{{.name = "sorted-1", .function = take_sorted<1>}};

TEST_F(Host, SendsAFrameByRunsInTheFramesOrderForEachSlot) {
    start();
    // Slot 0 should receive positions 0, 1, 5, 7 and 11, slot 1 positions 2, 3, 4 and 10, and
    // positions 6, 8 and 9 are dropped.
    const std::vector<u32> slots = {0, 0, 1, 1, 1, 0, 2, 0, 2, 2, 1, 0};
    std::vector<u32> indexes(slots.size()), expected[2];
    ASSERT_EQ(vlib_buffer_alloc(indexes), indexes.size());
    for (size_t n = 0; n < slots.size(); ++n) {
        vlib_get_buffer(indexes[n]).metadata<sorted_to>() = {slots[n]};
        if (slots[n] < 2) expected[slots[n]].push_back(indexes[n]);
    }
    sorted.clear();
    vlib_global_main().node(sorting).accept(indexes);
    host_run_once();

    // Split by node, because the order between the two nodes is not part of what is promised.
    std::vector<u32> taken[2];
    for (const auto& [side, index] : sorted) taken[side].push_back(index);
    EXPECT_EQ(taken[0], expected[0]);
    EXPECT_EQ(taken[1], expected[1]);
    EXPECT_EQ(vlib_error_count("sort", "dropped"), 3);
    EXPECT_EQ(host_buffers_in_use(), 0);
}

TEST_F(Host, BuildsReadsAndCutsChainsAndSurvivesAnEmptyPool) {
    start();
    const frame_bytes bytes = make_frame({}, 7000);
    vlib_buffer_t& packet = *vlib_buffer_alloc();
    // Starts 100 bytes into the headroom, so the first buffer holds 100 + 2048 = 2148 bytes. The
    // next two take 2048 each and the fourth the remaining 756.
    packet.advance(-100), packet.current_length = 0;
    ASSERT_TRUE(vlib_buffer_append(packet, bytes));
    EXPECT_EQ(host_buffers_in_use(), 4);

    frame_bytes read(7000);
    vlib_buffer_truncate(packet, 4196);  // the end of the second buffer
    EXPECT_EQ(host_buffers_in_use(), 2);
    EXPECT_EQ(packet.length_in_chain(), 4196);
    // Asks for up to 7000 bytes but gets the 2196 that are left: 148 from the first buffer and
    // 2048 from the second.
    read.resize(vlib_buffer_read(packet, 2000, read));
    EXPECT_EQ(read, frame_bytes(&bytes[2000], &bytes[4196]));

    std::vector<u32> all(10'000);
    all.resize(vlib_buffer_alloc(all));
    // An allocation that cannot be met in full gives what there is, here the whole pool less the
    // two buffers of the packet.
    EXPECT_EQ(all.size(), 8192 - 2);
    EXPECT_EQ(vlib_buffer_alloc(), nullptr);
    EXPECT_FALSE(vlib_buffer_append(packet, bytes));
    vlib_buffer_free(all);
    vlib_buffer_free(packet);
}

TEST_F(Host, WakesProcessesByTimeAndEventsAndUnwindsThemOnStopping) {
    start();
    std::vector<std::string> log;
    process waiter("waiter", [&] {
        // A shared pointer calls its deleter even when it holds null, so this entry is logged when
        // the process's stack is unwound.
        const std::shared_ptr<void> unwound(nullptr, [&](void*) { log.emplace_back("unwound"); });
        vlib_process_suspend(1.0);
        for (;;) {
            const auto event = vlib_process_wait_for_event(2.0);
            log.push_back(event ? fmt::format("{}:{}", event->type, event->datum) : "timeout");
        }
    });
    // Lets the process start and reach its suspension before anything is signalled.
    host_run_once();
    waiter.signal(1, 10);
    waiter.signal(2, 20);
    // Signals do not cut a suspension short: both events wait until the full second is over, and
    // are then logged in the order sent.
    turn_after(0.9);
    EXPECT_THAT(log, IsEmpty());
    turn_after(0.1);
    turn_after(1.9);
    waiter.signal(3, 30);
    // Event 3 arrives 1.9 seconds into the wait and starts a new one of 2 seconds, so another 1.9
    // bring no timeout and the following 0.1 do.
    turn_after(0);
    turn_after(1.9);
    EXPECT_EQ(log.size(), 3);
    turn_after(0.1);
    host_stop();
    EXPECT_THAT(log, ElementsAre("1:10", "2:20", "3:30", "timeout", "unwound"));
}

}  // namespace
}  // namespace fwd
