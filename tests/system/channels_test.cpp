// The punt and inject channels outside simulation: in a network namespace of the test's own, on the
// address that the bootstrap file gives the node, with the hosted application at the far end of a veth.
#include "dpa/socket.h"
#include "host/startup.h"
#include "support/agent.h"
#include "support/injects.h"
#include "support/own_network.h"

namespace fwd {
namespace {

using testing::HasSubstr;

const std::string node = "172.2.5.4", control = "10.9.0.1", other_card = "172.9.0.1", stranger = "172.16.0.1";
const std::string node_mac = "02:00:00:00:00:01", guest_mac = "02:00:00:00:00:02";

// Channels names this base before Agent, so the addresses and the link exist before Agent's
// constructor runs. With all four addresses on lo, one process can play the node and its peers.
struct node_network : own_network {
    node_network() {
        for (const std::string& address : {node, control, other_card, stranger})
            ip(fmt::format("address add {}/32 dev lo", address));
        ip(fmt::format("link add tpa0 address {} type veth peer name guest0 address {}", node_mac,
                       guest_mac));
        ip("link set tpa0 up");
        ip("link set guest0 up");
    }
};

class Channels : node_network, public Agent {
protected:
    Channels() : Agent(control, node) { setenv("RUNTIME_DIRECTORY", root.c_str(), 1); }

    void boot(const std::string& more_keys = "QDN_PUNT_ETH=tpa0\nGUESTTP_PUNT_ETH_MAC=" + guest_mac) {
        // Must be there before start(): the node's address follows from it, rack 2 and slot 5
        // being the middle numbers of 172.2.5.4.
        write_file(
            "/dev/tavo_bootstrap",
            "RACK_NUMBER=2\nPD_SLOT_NUM=5\nSERVICE_INSTANCE_ID=3\nISSU_ID=0\nPI_CARD_TYPE=0\n" + more_keys);
        start("");
        cli("test dpa inject interval 0");
        // The stand-in's entries name rack 9, slot 0, which is the other card.
        cp.enable_punt(PUNT_ARP, PRIORITY_CRUCIAL);
        cp.enable_punt(hosted).set(punt_reason_entry_log_st::lpts_listener_tag, 24);
        cp.sync();
    }

    // Binds the port that punts of this priority go to and sends to the one where the node takes
    // its injects: for priority 2, control_port() + 22 and control_port() + 12, both in network
    // order.
    nb_socket_st udp_peer(const std::string& address, u16 priority = 0) {
        return {.sockfd = nb_udp_open(parse_ipv4(address).raw, htons(cp.control_port() + 20 + priority)),
                .kwd_peer_port = htons(cp.control_port() + 10 + priority)};
    }
    static nb_socket_st guest() {
        return {
            .is_tpa = true, .sockfd = nb_l2_open("guest0"), .tpa_guest = *nb_l2_set_dest(node_mac, "guest0")};
    }

    // The payload comes back as a punt for `reason`. NB_COMPLETED says only that the local socket
    // took the datagram; what the node made of it shows in a punt or in the log.
    void inject(const nb_socket_st& from, hvx_punt_reason reason, size_t length = 60) {
        const frame_bytes datagram = inject_datagram(loopback_inject(reason, counting_bytes(length)), node);
        ASSERT_EQ(nb_dgram_send(from, datagram).status, NB_COMPLETED);
    }

    struct received {
        dpa_punt_t message;
        sockaddr_in sender;
        u8 tos;
    };
    // Expects the punt of what inject() sent.
    received next_punt(const nb_socket_st& at) {
        const int on = 1;
        if (!at.is_tpa) setsockopt(at.sockfd.get(), IPPROTO_IP, IP_RECVTOS, &on, sizeof on);
        received punt{};
        // Room for exactly the punt header and inject()'s default 60 bytes, so that the payload
        // ends the buffer; an inject of another length cannot be read back here.
        frame_bytes packet(sizeof(punt_hdr_st) + 60);
        alignas(cmsghdr) u8 control_data[CMSG_SPACE(1)] = {};
        iovec parts[] = {{&punt.message, sizeof punt.message}, {packet.data(), packet.size()}};
        msghdr header{&punt.sender, sizeof punt.sender, parts, 2, control_data, sizeof control_data};
        cp.wait_until("a punt", [&] { return recvmsg(at.sockfd.get(), &header, 0) >= 0; });

        // CMSG_LEN(0) is where the data of the first control message starts. The raw socket does
        // not ask for the type of service, and the zeroed buffer then gives 0.
        punt.tos = control_data[CMSG_LEN(0)];
        EXPECT_EQ(frame_bytes(packet.end() - 60, packet.end()), counting_bytes(60));
        return punt;
    }

    void await_log(const std::string& text) {
        cp.wait_until(text, [&] { return log().find(text) != std::string::npos; });
    }

    static constexpr hvx_punt_reason hosted = PUNT_TTL_EXCEEDED;
};

// Moves ARP punts to one priority after another and checks the round trip on each one's own pair
// of ports. `tos` needs an entry for every priority below punt_priorities.
TEST_F(Channels, EachPriorityHasItsPortsAndItsTypeOfService) {
    boot();
    constexpr u8 tos[] = {0xd0, 0xb0, 0x60, 0x40};
    for (u8 priority = 0; priority < punt_priorities; ++priority) {
        cp.enable_punt(PUNT_ARP, punt_priority(priority));
        cp.sync();
        const nb_socket_st peer = udp_peer(other_card, priority);
        inject(peer, PUNT_ARP);

        const received punt = next_punt(peer);
        EXPECT_EQ(punt.message.head.priority, priority);
        EXPECT_EQ(punt.message.head.destination, parse_ipv4(other_card));
        EXPECT_EQ(punt.sender.sin_addr.s_addr, parse_ipv4(node).raw);
        // The punt leaves from the same port that took the inject.
        EXPECT_EQ(punt.sender.sin_port, peer.kwd_peer_port);
        EXPECT_EQ(punt.tos, tos[priority]);
    }
}

// Both addresses are on lo, so the datagrams arrive and are refused for their sender. Each log
// line is awaited before the counter is read: a check made sooner would pass with the injects
// still unhandled.
TEST_F(Channels, OnlyTheRoutersOwnPartsMayInject) {
    boot();
    for (const std::string& address : {stranger, std::string("127.0.0.1")}) {
        inject(udp_peer(address), PUNT_ARP);
        await_log("on Punt/Inject crucial socket from unknown sender " + address);
    }
    // Frames from guest0 now carry a source other than the bootstrap file's GUESTTP_PUNT_ETH_MAC.
    ip("link set guest0 address 02:00:00:00:00:03");
    inject(guest(), PUNT_ARP);
    await_log("on Third-party applications socket from unknown sender 02:00:00:00:00:03");
    EXPECT_THAT(cli("show errors"), testing::Not(HasSubstr("packets injected")));

    const nb_socket_st peer = udp_peer(other_card);
    cp.send_datagram(inject_datagram(loopback_inject(PUNT_ARP, counting_bytes(60)), node));
    next_punt(peer);
    EXPECT_THAT(cli("show errors"), HasSubstr("packets injected"));
}

TEST_F(Channels, TheHostedApplicationSpeaksOverEthernet) {
    boot();
    const nb_socket_st application = guest();
    inject(application, hosted);
    EXPECT_EQ(next_punt(application).message.head.priority, 4);

    // One that the link cannot carry is dropped, and the next one goes.
    inject(udp_peer(other_card), hosted, 2000);
    // 2000 bytes cross lo, whose MTU is far larger, but not the veth with its default of 1500, so
    // the long one has to enter over UDP.
    await_log("Failed sending to Third-party applications socket (Message too long)");
    inject(application, hosted);
    EXPECT_EQ(next_punt(application).message.head.priority, 4);
    EXPECT_FALSE(vlib_main_loop_exiting());
    EXPECT_THAT(log(), testing::Not(HasSubstr("DPA intentionally exiting")));
    // The count is taken after the stop, when a buffer still in use is one that some path, such as
    // the drop above, did not give back.
    host_stop();
    EXPECT_EQ(host_buffers_in_use(), 0);
}

// No interface is called nowhere, so the Ethernet channel does not open and the hosted reason is
// injected over UDP instead. The ARP punt that follows shows the crucial channel still at work
// after the failed one.
TEST_F(Channels, AChannelThatFailedToOpenHoldsUpNoOther) {
    boot("QDN_PUNT_ETH=nowhere\nGUESTTP_PUNT_ETH_MAC=" + guest_mac);
    EXPECT_THAT(log(), HasSubstr("Failed to open Third-party applications raw socket on nowhere"));

    const nb_socket_st peer = udp_peer(other_card);
    inject(peer, hosted);
    await_log("Unable to punt packet over Third-party applications socket");
    inject(peer, PUNT_ARP);
    next_punt(peer);
}

}  // namespace
}  // namespace fwd
