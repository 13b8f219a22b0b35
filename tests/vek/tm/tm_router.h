// A router with its traffic manager on, and a way to give its workers packets for any port and queue.
#pragma once

#include "controlplane/qos.h"
#include "host/handoff.h"
#include "npu/metadata.h"
#include "support/router.h"
#include "vek/tm/instances.h"

namespace fwd {

class TmRouter : public Router {
protected:
    explicit TmRouter(router_options options = {}) : Router((options.agent += " tm_enabled", options)) {}

    // Each frame is unlike any other of the test.
    std::vector<frame_bytes> transmit(const cp_interface& out, u32 queue, unsigned count,
                                      size_t length = 100) {
        cp.sync();
        const u32 slot = vlib_node_add_named_next_with_slot(dpdk_get_handoff_node_index(), "vek-tx");
        std::vector<frame_bytes> frames;
        std::vector<u32> buffers;
        while (count--) {
            frame_bytes& frame = frames.emplace_back(length);
            store_le<u32>(frame.data(), serial_++);
            vlib_buffer_t& buffer = *vlib_buffer_alloc();
            EXPECT_TRUE(vlib_buffer_append(buffer, frame));
            vek_buffer(buffer) = {
                .disposition = DISP_TO_LINE, .port_index = u16(out.port->index), .queue = queue};
            buffers.push_back(vlib_buffer_index(buffer));
        }
        vlib_handoff(vlib_global_main(), config.first_worker_thread, slot, buffers);
        return frames;
    }

    // Turns the loops, leaving frames in the ports.
    void until(std::string_view what, std::function<bool()> done) {
        cp.wait_until(what, [&] { return advance(0), done(); });
    }

    u64 tm_errors(std::string_view error) const {
        return node_errors("vek-tm", error) + node_errors("vek-tm-bg-deq", error);
    }

    // Of the instance that serves the port.
    template <class Read>
    static auto peek(const cp_interface& out, Read read) {
        const barrier_guard barrier;
        return read(*vek_tm_main.tm[vek_tm_main.port_index_to_tm_index[out.port->index]]);
    }
    static u32 backlog(const cp_interface& out, u32 queue) {
        return peek(out, [&](const tm_t& tm) { return tm.queue(queue).packet_count; });
    }

    static constexpr log_bw_cfg_t ten_megabytes{.bw_kbps = 80'000, .bw_burst_bytes = 10'000};

private:
    u32 serial_ = 0;
};

}  // namespace fwd
