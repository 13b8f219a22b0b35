// An af_packet port on a veth in a network namespace of the test's own, whose ring overflows while the
// host does not poll it.
#include <filesystem>

#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <gmock/gmock.h>

#include "base/clock.h"
#include "base/endian.h"
#include "base/files.h"
#include "host/cli.h"
#include "host/host.h"
#include "host/interface.h"
#include "support/own_network.h"

namespace fwd {
namespace {

struct wire : own_network {
    wire() {
        // Nothing but the test's frames crosses it.
        std::ofstream("/proc/sys/net/ipv6/conf/default/disable_ipv6") << 1;
        ip("link add port0 type veth peer name peer0");
        ip("link set port0 up");
        ip("link set peer0 up");
    }
};

class Ports : wire, public testing::Test {
protected:
    Ports() : root(fmt::format("{}fwd-test-{}", testing::TempDir(), getpid())) {
        hold_clock(2'000'000'000);
        std::filesystem::create_directories(root);
        setenv("RUNTIME_DIRECTORY", root.c_str(), 1);
    }
    ~Ports() override {
        host_stop();
        std::filesystem::remove_all(root);
    }

    static std::string run(std::string_view command) {
        cli_output out;
        return cli_run(command, out).value_or(out.text);
    }
    // A counter of `show interfaces`.
    static u64 shown(std::string_view name) {
        const std::string text = run("show interfaces 1");
        const size_t at = text.find(name);
        return at == std::string::npos ? ~0ull : std::stoull(text.substr(at + name.size()));
    }

    const std::string root;
};

// What the kernel drops for want of room in the ring is the port's rx missed, and it stays counted though
// the kernel starts its count again on each reading.
TEST_F(Ports, CountWhatTheKernelDroppedWhenTheRingWasFull) {
    ASSERT_EQ(host_start({.config = fmt::format("unix {{ root {} }}\ndpdk {{ no-huge num-mbufs 4096 vdev "
                                                "net_af_packet0,iface=port0,framecnt=64 }}",
                                                root)}),
              std::nullopt);
    vnet_sw_interface_set_flags(1, SW_INTERFACE_ADMIN_UP);
    while (dpdk_get_admin_up_down_in_progress()) host_run_once();
    const unique_fd peer(socket(AF_PACKET, SOCK_RAW, 0));
    ASSERT_TRUE(peer);
    const sockaddr_ll to{
        .sll_family = AF_PACKET, .sll_ifindex = int(if_nametoindex("peer0")), .sll_halen = 6};
    std::vector<u8> frame(60, 0x5a);
    store_be<u16>(&frame[12], 0x88b5);  // for local experiments
    constexpr u64 sent = 1000;
    for (u64 n = 0; n < sent; ++n)
        ASSERT_EQ(sendto(peer.get(), frame.data(), frame.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                         sizeof to),
                  ssize_t(frame.size()));

    const u64 missed = shown("rx missed");
    EXPECT_GT(missed, 0u);
    EXPECT_LT(missed, sent);
    for (int turn = 0; turn < 1000 && shown("rx packets") + shown("rx missed") < sent; ++turn)
        host_run_once();
    EXPECT_EQ(shown("rx missed"), missed);
    EXPECT_EQ(shown("rx packets") + missed, sent);
}

}  // namespace
}  // namespace fwd
