// The host in the test's process, with the crossing plug-in between two ring ports.
#pragma once

#include <numeric>

#include <gmock/gmock.h>

#include "base/clock.h"
#include "base/endian.h"
#include "cross_plugin.h"
#include "host/cli.h"
#include "host/host.h"
#include "host/threads.h"
#include "support/ring_port.h"

namespace fwd {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// `words` stand where the type would; counting bytes fill the rest.
inline frame_bytes make_frame(std::vector<u16> words = {0x0800}, size_t length = 64) {
    frame_bytes frame(length);
    std::iota(frame.begin(), frame.end(), 0);
    for (size_t i = 0; i < words.size(); i++) store_be<u16>(&frame.at(12 + 2 * i), words[i]);
    return frame;
}

class Host : public testing::Test {
protected:
    static constexpr u32 LEFT = 1, RIGHT = 2;  // as hardware and as software interfaces

    void start(const std::string& sections = "", unsigned ring_size = 1024) {
        hold_clock(1'000'000'000);
        const auto make_ports = [&] {
            left.emplace("left", 2048);
            right.emplace("right", ring_size);
        };
        ASSERT_EQ(
            host_start({.config = "dpdk { no-huge num-mbufs 8192 }\n" + sections, .make_ports = make_ports}),
            std::nullopt);
    }

    void TearDown() override {
        host_stop();
        EXPECT_EQ(host_buffers_in_use(), 0);
    }

    // What leaves on the right in one turn of the loop.
    std::vector<frame_bytes> cross(const frame_bytes& frame) {
        EXPECT_TRUE(left->send(frame));
        host_run_once();
        return right->receive_all();
    }

    static void turn_after(double seconds) {
        advance_clock(seconds);
        host_run_once();
    }

    static std::string run(std::string_view command) {
        cli_output out;
        EXPECT_EQ(cli_run(command, out), std::nullopt);
        return out.text;
    }

    std::optional<ring_port> left, right;
};

}  // namespace fwd
