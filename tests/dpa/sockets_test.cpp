// What the punt and statistics paths stand on: datagram sockets, the bootstrap file and the byte ring.
#include <poll.h>

#include "base/text.h"
#include "dpa/bootstrap.h"
#include "dpa/ring_buffer.h"
#include "dpa/socket.h"
#include "support/agent.h"

namespace fwd {
namespace {

TEST(Datagrams, GoToTheDestinationThatTheMessageNames) {
    const be32 loopback(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, so tests running side by side don't collide.
    // getsockname then tells which one it picked.
    nb_socket_st receiver{.sockfd = nb_udp_open(loopback.raw, 0)};
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    getsockname(receiver.sockfd.get(), reinterpret_cast<sockaddr*>(&bound), &length);
    // The port is already in network byte order and is passed on as it is. A second socket on the
    // same address and port must be refused.
    EXPECT_FALSE(nb_udp_open(loopback.raw, bound.sin_port));

    dpa_punt_t got{};
    nb_peer_t from;
    // With nothing queued, a receive returns at once and reports that it is in progress, not that
    // it failed.
    EXPECT_EQ(nb_dgram_recv(receiver, writable_bytes_of(got), from).status, NB_IN_PROGRESS);

    // The socket holds only the port of its peer. The address comes from the destination in the
    // head of the message, so the two must match the receiver together.
    const nb_socket_st sender{.sockfd = nb_udp_open(loopback.raw, 0), .kwd_peer_port = bound.sin_port};
    const dpa_punt_t punt{.head = {.destination = loopback, .priority = 2}};
    EXPECT_EQ(nb_dgram_send(sender, bytes_of(punt)).status, NB_COMPLETED);
    pollfd readable{receiver.sockfd.get(), POLLIN};
    // Waits up to ten seconds for the datagram, since the receive below doesn't wait and could
    // otherwise find nothing yet.
    poll(&readable, 1, 10'000);
    EXPECT_EQ(nb_dgram_recv(receiver, writable_bytes_of(got), from).count, sizeof punt);
    EXPECT_EQ(got.head.priority, 2u);
    // A socket without a descriptor reports EBADF in its result.
    EXPECT_EQ(nb_dgram_send({}, bytes_of(punt)).saved_errno, EBADF);
}

// A datagram tells the drops that came before it was queued; those at the end of a burst only the socket
// itself can tell.
TEST(Datagrams, CountWhatTheKernelDroppedForWantOfRoom) {
    const be32 loopback(INADDR_LOOPBACK);
    nb_socket_st receiver{.sockfd = nb_udp_open(loopback.raw, 0)};
    // A small buffer makes the burst below overflow it. The kernel may grant more than was asked,
    // so only the lower bound is checked.
    ASSERT_GE(nb_dgram_prepare_receive(receiver.sockfd.get(), 4096), 4096);
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    getsockname(receiver.sockfd.get(), reinterpret_cast<sockaddr*>(&bound), &length);
    const nb_socket_st sender{.sockfd = nb_udp_open(loopback.raw, 0), .kwd_peer_port = bound.sin_port};
    const dpa_punt_t punt{.head = {.destination = loopback}};
    const auto receive_all = [&] {
        u32 received = 0;
        dpa_punt_t got{};
        for (nb_peer_t from; nb_dgram_recv(receiver, writable_bytes_of(got), from).status == NB_COMPLETED;)
            ++received;
        return received;
    };

    constexpr u32 burst = 100;
    for (u32 n = 0; n < burst; ++n) ASSERT_EQ(nb_dgram_send(sender, bytes_of(punt)).status, NB_COMPLETED);
    const u32 received = receive_all();
    // If nothing was dropped, the checks that follow would prove nothing, so the test stops here.
    ASSERT_LT(received, burst);
    // The datagrams that arrived were queued before the first drop, so none of them could tell of
    // it. Only the explicit reading below finds the loss.
    EXPECT_EQ(receiver.drops.total, 0u);
    nb_dgram_read_drops(receiver);
    EXPECT_EQ(receiver.drops.total, burst - received);
    // The kernel reports a running total. Reading it again without new drops must add nothing, or
    // the same losses would count twice.
    nb_dgram_read_drops(receiver);
    EXPECT_EQ(receiver.drops.total, burst - received);

    // Resetting also forgets the last reading, so the next datagram, which carries the kernel's
    // total since the socket was opened, brings back the whole count. The buffer was drained
    // before, so there is room for it.
    receiver.drops = {};
    ASSERT_EQ(nb_dgram_send(sender, bytes_of(punt)).status, NB_COMPLETED);
    EXPECT_EQ(receive_all(), 1u);
    EXPECT_EQ(receiver.drops.total, burst - received);

    // The kernel's count wraps, and a reading older than the last adds nothing.
    nb_kernel_drops drops{.last_reading = ~0u - 1};
    // Starting from 0xfffffffe, the reading 0xffffffff adds 1, and 1 adds 2 across the wrap. The
    // older 0 adds nothing and must not become the last reading, so 3 adds 2 for a total of 5. Had
    // 0 been kept, the total would be 6.
    for (const u32 reading : {~0u, 1u, 0u, 3u}) drops.update(reading);
    EXPECT_EQ(drops.total, 5u);
}

TEST(Datagrams, TheHostedApplicationIsNamedByInterfaceAndAddress) {
    const auto guest = nb_l2_set_dest("02:00:00:0a:0b:0c", "lo");
    ASSERT_TRUE(guest);
    EXPECT_EQ(hex_text({guest->sll_addr, guest->sll_halen}), "0200000a0b0c");
    EXPECT_EQ(ntohs(guest->sll_protocol), 0x876f);
    // A MAC address that is too short and an interface that doesn't exist both give no address.
    EXPECT_FALSE(nb_l2_set_dest("02:00", "lo"));
    EXPECT_FALSE(nb_l2_set_dest("02:00:00:0a:0b:0c", "nowhere"));
}

using Bootstrap = Agent;

TEST_F(Bootstrap, GivesTheNodeAddressFromTheFirstLineOfEachKey) {
    // The third byte of the address is the slot number. A key followed by a space before the
    // equals sign is not recognized, and a first value that is no number is not made good by a
    // later line with a valid one.
    const std::pair<std::string, std::string> cases[] = {
        {"PD_SLOT_NUM=0", "172.2.0.28"},
        {"PD_SLOT_NUM=5", "172.2.5.4"},
        {"PD_SLOT_NUM=1\nPI_CARD_TYPE=1", "172.2.1.4"},
        {"PD_SLOT_NUM = 5", "none"},
        {"PD_SLOT_NUM=x\nPD_SLOT_NUM=5", "none"},
    };
    for (const auto& [lines, address] : cases) {
        // The lines of the case come before the common ones, so its PI_CARD_TYPE=1 takes
        // precedence over the later PI_CARD_TYPE=0.
        write_file("/dev/tavo_bootstrap",
                   lines +
                       "\nRACK_NUMBER=2\nSERVICE_INSTANCE_ID=3\nISSU_ID=1\nPI_CARD_TYPE=0\n"
                       "QDN_PUNT_ETH=eth9 spare\n");
        const auto found = dpa_bootstrap_read_node_address();
        EXPECT_EQ(found ? ipv4_text(found->value()) : "none", address) << lines;
    }
    // The value ends at the first space, so "spare" is not part of the name.
    EXPECT_EQ(dpa_bootstrap_read_tpa_intf_name(), "eth9");
    EXPECT_EQ(dpa_bootstrap_read_tpa_guest_mac(), std::nullopt);
}

// The ring holds 10 bytes. Twelve can never fit, which is an error of its own, while 4 more after
// 7 would fit later and ask for a retry. Reading 5 leaves 2, so a write of 8 fills the ring
// exactly and wraps, and the final read gives 5 and 6 followed by 0 to 7.
TEST(RingBuffer, TakesAWriteWholeOrNotAtAllAndWraps) {
    ring_buffer_t ring(10);
    const u8 data[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    u8 out[100];
    EXPECT_EQ(ring.write(data), RB_WRITE_DATA_TOO_LONG);
    EXPECT_EQ(ring.write({data, 7}), RB_OK);
    EXPECT_EQ(ring.write({data, 4}), RB_RETRY_WRITE);
    EXPECT_EQ(ring.read({out, 5}), 5u);
    EXPECT_EQ(ring.write({data, 8}), RB_OK);
    EXPECT_EQ(hex_text({out, ring.read(out)}), "05060001020304050607");
    EXPECT_EQ(ring.bytes_available(), 0u);
}

}  // namespace
}  // namespace fwd
