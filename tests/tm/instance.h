// A small scheduler with a clock of its own, and a record of what comes out of it.
#pragma once

#include <map>
#include <vector>

#include <gmock/gmock.h>

#include "base/pages.h"
#include "tm/config.h"
#include "tm/garbage.h"

namespace fwd {

struct sent_bud {
    u8 port;
    std::vector<u32> handles;
    bool operator==(const sent_bud&) const = default;
    // The plus prints the port as a number, not as a character.
    friend std::ostream& operator<<(std::ostream& out, const sent_bud& bud) {
        return out << "port " << +bud.port << ' ' << testing::PrintToString(bud.handles);
    }
};

struct Scheduler : testing::Test {
    static constexpr u64 hz = 2'048'000'000;  // a vport tick is a microsecond
    static constexpr tm_size_t size{.num_ports = 4, .num_subports = 700, .num_buds = 4096};

    struct alignas(16) wred_table : std::array<tm_wred_t, size.num_subports * 8> {
    } wred{};
    // The order of these members matters: tm_init needs the block and the table, and all_buds has
    // to be counted before a packet takes a bud.
    bytes_span block = map_pages(tm_sizeof(size));
    tm_t& tm = *tm_init(block.data(), wred, hz, size);
    const u32 all_buds = tm.bud_list.free_count();

    std::vector<tm_packet_t> offered;  // by handle
    std::vector<sent_bud> sent;

    Scheduler() { tm_update_time(tm, 100 * hz); }
    ~Scheduler() override { unmap_pages(block); }

    void pass(u64 ticks) { tm_update_time(tm, tm.current_time + ticks); }

    // The handle is the size before the packet is added, and so its index in offered.
    tm_packet_t packet(u32 queue, u32 length) {
        return offered.emplace_back(tm_packet_t{u32(offered.size()), queue, length});
    }

    // The handles are copied before the bud is freed, since they are read out of it. Returns
    // whether the packets were admitted.
    bool step(std::span<const tm_packet_t> packets = {}) {
        const auto [admitted, port, bud] = tm_pipeline_step(tm, packets);
        if (bud) {
            sent.push_back({port, {bud->packets().begin(), bud->packets().end()}});
            tm_free_bud(tm, *bud);
        }
        return admitted;
    }
    void steps(int count) {
        while (count--) step();
    }

    void offer(u32 queue, u32 length, int count = 1) {
        while (count--) ASSERT_TRUE(step(std::array{packet(queue, length)}));
    }

    // Queues packets without letting any out.
    void backlog(u32 queue, u32 length, int count) {
        // A packet enters its queue two steps after it is offered, so the empty steps let the last
        // one in while the ports are still stopped. The XON at the end also opens ports that a
        // test had stopped itself.
        flow(TM_XOFF);
        offer(queue, length, count);
        steps(3);
        flow(TM_XON);
    }
    void flow(tm_fc_state_t state) {
        for (u8 port = 0; port < size.num_ports; port++) tm_flow_control(tm, port, TM_FC_ALL, state);
    }

    // A stuck scheduler fails at the limit instead of looping for ever. An idle one must have its
    // whole stock of buds back.
    void drain() {
        for (int limit = 100'000; !tm_is_idle(tm); step()) ASSERT_GT(--limit, 0);
        EXPECT_EQ(tm.bud_list.free_count(), all_buds);
    }

    std::map<u32, double> bytes_by_queue() const {
        std::map<u32, double> bytes;
        for (const sent_bud& bud : sent)
            for (const u32 handle : bud.handles) bytes[offered[handle].queue] += offered[handle].length;
        return bytes;
    }
};

}  // namespace fwd
