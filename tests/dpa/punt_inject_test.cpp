// The datagrams of the punt and inject channels, and the way of an inject into the packet graph.
#include "dpa/agent.h"
#include "dpa/connection.h"
#include "dpa/punt_inject/channels.h"
#include "dpa/readiness.h"
#include "host/host.h"
#include "host/parse.h"
#include "host/threads.h"
#include "support/injects.h"
#include "support/router.h"

namespace fwd {
namespace {

using testing::ContainsRegex;
using testing::EndsWith;

// The tests send a packet into the inject channel that the packet graph hands back as an ARP punt,
// so one round trip exercises both channels. datagram() builds such an inject and can spoil its
// headers, inject() sends it and runs the router until it is quiet, and the counts of the
// dpa-input node tell what became of those that did not come back.
class PuntInject : public Router {
protected:
    explicit PuntInject(const router_options& options = {}) : Router(options) {
        cp.enable_punt(PUNT_ARP);
        cp.sync();
    }

    // The packet is made of counting bytes, so a test can tell whether it came back whole. The
    // spoiling function changes the headers of a datagram that is otherwise correct.
    static frame_bytes datagram(size_t length = 60, const std::function<void(dpa_inject_t&)>& spoil = {}) {
        return inject_datagram(loopback_inject(PUNT_ARP, counting_bytes(length)), "127.0.0.1", spoil);
    }
    outcome inject(const frame_bytes& bytes) {
        // Time passes first, so that an inject before this one does not make it wait. At the
        // interval of 100 microseconds that one test sets, this is ten intervals.
        advance(0.001);
        cp.send_datagram(bytes);
        return settle();
    }
    u64 agent_count(std::string_view text) const { return node_errors("dpa-input", text); }
    // Only the bytes grow. The lengths in the headers stay, so the datagram is longer than it
    // says.
    static frame_bytes longer(frame_bytes bytes, size_t more) {
        bytes.resize(bytes.size() + more, 0x5a);
        return bytes;
    }
    // From the receive statistics of the messages.
    u64 injects_received() {
        const std::string text = run("show dpa connection");
        // The line break and the blank keep other message names from matching. Together with the
        // name they are 12 characters, after which the count follows. A type not yet received has
        // no line and counts as 0.
        const size_t line = text.find("\nDPA_INJECT ");
        return line == std::string::npos ? 0 : std::stoull(text.substr(line + 12));
    }
};

TEST_F(PuntInject, CarriesPacketsOfEverySizeOnEveryChannel) {
    // With its header: nothing more, one buffer, just over one, and all that a datagram holds.
    const size_t lengths[] = {0, 2048 - 54, 2049 - 54, 9988 - 54};
    // The number picks both the channel and the length, so there may be no more channels than
    // lengths in the list.
    for (u8 number = 0; number < punt_priorities; ++number) {
        const auto priority = punt_priority(number);
        // The punt must be enabled at the same priority for the packet to come back on the channel
        // that is tested.
        cp.enable_punt(PUNT_ARP, priority);
        cp.sync();
        cp.send_datagram(datagram(lengths[number]), priority);
        const outcome result = settle();
        ASSERT_THAT(result, Punted(PUNT_ARP, counting_bytes(lengths[number])));
        EXPECT_EQ(result.punts[0].priority, priority);
    }
}

TEST_F(PuntInject, RejectsABrokenDatagramAndGoesOn) {
    allow_log_errors();
    const frame_bytes good = datagram();
    // Each pair is a datagram and the end of the log after it. The headers take 82 bytes, 28 of
    // the message and 54 of the inject, so the usual 60 bytes of packet make a datagram of 142.
    // The largest is 28 + 9988 = 10016.
    const std::pair<frame_bytes, std::string> cases[] = {
        {datagram(60, [](auto& m) { m.hdr.magic_number = 7; }),
         "Invalid magic value (0x00000007) received on inject socket. Expected 0x3412cdab.\n"},
        {{good.begin(), good.begin() + 10},
         "length 28 bytes from Punt/Inject medium socket; received 10 bytes\n"},
        {{}, "received 0 bytes\n"},
        {datagram(60, [](auto& m) { m.hdr.msg_data_len = ~0U; }), "received 142 bytes\n"},
        // Longer than any message, or than it says it is: what it says ends at 10016 bytes.
        {datagram(9989 - 54), "length 10016 bytes from Punt/Inject medium socket; received 10017 bytes\n"},
        {longer(datagram(9988 - 54), 1),
         "length 10016 bytes from Punt/Inject medium socket; received 10017 bytes\n"},
        {longer(datagram(9988 - 54), 30'000),
         "length 10016 bytes from Punt/Inject medium socket; received 40016 bytes\n"},
        {longer(datagram(), 1), "length 142 bytes from Punt/Inject medium socket; received 143 bytes\n"},
        {datagram(60, [](auto& m) { m.hdr.msg_type = DPA_PUNT; }), "got type 42\n"},
        {datagram(60, [](auto& m) { m.head.destination = be32(1); }),
         "destination of 127.0.0.1 from Punt/Inject medium socket; got 0.0.0.1\n"},
    };
    for (const auto& [bytes, line] : cases) {
        const u64 received = injects_received();
        EXPECT_THAT(inject(bytes), Vanished());
        EXPECT_THAT(log(), EndsWith(line));
        // A datagram too short for its headers, or of another type, is not counted as an inject.
        // The others are counted before they are refused.
        if (bytes.size() >= sizeof(dpa_inject_t) && line.find("type") == std::string::npos) {
            EXPECT_EQ(injects_received(), received + 1) << line;  // counted as received, and refused
        }
        // The channel must still work after each refusal, with nothing left over from the broken
        // datagram.
        EXPECT_THAT(inject(good), Punted(PUNT_ARP));
    }

    // These two pass the checks of the datagram and fail on the packet's own length: 53 is one
    // less than the inject header alone, and the other claims one byte more than has come. They
    // show in the counts of the node.
    EXPECT_THAT(inject(datagram(60, [](auto& m) { m.head.packet_len = 53; })), Vanished());
    EXPECT_THAT(inject(datagram(60, [](auto& m) { m.head.packet_len += 1; })), Vanished());
    EXPECT_EQ(agent_count("dropped inject packet that was too small"), 1);
    EXPECT_EQ(agent_count("dropped inject packet that was too large"), 1);
    // Only the good datagrams count, one after each case.
    EXPECT_EQ(agent_count("packets injected"), std::size(cases));
}

// Quiet sockets are left to the kernel to watch, and a datagram that comes then is read as it would be
// while busy, also on channels that were closed and opened again (a socket that the kernel still held
// would keep its port).
TEST_F(PuntInject, ReadsADatagramThatComesWhileTheChannelsAreWatched) {
    // The sockets are handed over only after the loop has been idle for some passes, so it is
    // turned until then. After 1000 passes it gives up and returns false, rather than hang.
    const auto watched = [] {
        for (int pass = 0; pass < 1000 && !dpa_sockets_watched(); ++pass) host_run_once();
        return dpa_sockets_watched();
    };
    ASSERT_TRUE(watched());
    EXPECT_THAT(inject(datagram()), Punted(PUNT_ARP, counting_bytes(60)));

    ASSERT_TRUE(watched());
    // Closing must also end the watch. If it did not, opening the same ports again would fail, or
    // the kernel would go on watching the old sockets.
    dpa_punt_inj_destroy();
    EXPECT_FALSE(dpa_sockets_watched());
    u16 port = 0;
    ASSERT_TRUE(parse_integer(dpa_input_main.port, port));
    ASSERT_TRUE(dpa_punt_inj_init(dpa_control_peer(), port + punt_port_offset, port + inject_port_offset));
    ASSERT_TRUE(watched());
    for (u8 number = 0; number < punt_priorities; ++number) {
        const auto priority = punt_priority(number);
        cp.enable_punt(PUNT_ARP, priority);
        cp.sync();
        // Enabling the punt has kept the loop busy, so the channel has to be quiet again for the
        // datagram to meet a watched socket.
        ASSERT_TRUE(watched());
        cp.send_datagram(datagram(), priority);
        EXPECT_THAT(settle(), Punted(PUNT_ARP, counting_bytes(60))) << number;
    }
}

// What the kernel drops for want of room is counted, as the channel and as the agent's; a burst of 300
// ARP requests fits the room that a channel asks for, which the kernel's default of 256 did not.
TEST_F(PuntInject, CountsEveryInjectThatABurstBringsBeyondTheRoomOfItsChannel) {
    // Sends the whole burst before the router runs, so the kernel has to hold it in the socket
    // buffer. Then it runs until each inject is accounted for, as taken or as dropped, or until
    // 100 passes are over. The counts are cleared first and so belong to this burst alone.
    const auto burst = [&](u32 injects) {
        run("clear errors");
        for (u32 n = 0; n < injects; ++n) cp.send_datagram(datagram());
        for (int pass = 0;
             pass < 100 && agent_count("packets injected") +
                                   agent_count("inject datagrams dropped by the kernel, socket buffer full") <
                               injects;
             ++pass) {
            advance(0.001);
            settle();
        }
        return std::pair{agent_count("packets injected"),
                         agent_count("inject datagrams dropped by the kernel, socket buffer full")};
    };
    EXPECT_EQ(burst(300), std::pair(300ul, 0ul));
    EXPECT_THAT(
        run("show dpa connection"),
        ContainsRegex("Punt/Inject medium +receive buffer [0-9]+ bytes, 0 datagrams dropped by the kernel"));

    // The size is applied when a channel is opened, so the channels must be closed and opened
    // again for it to count. The old value is put back right after, for channels opened later.
    const int asked = std::exchange(channel_receive_buffer, 4096);
    dpa_punt_inj_destroy();
    u16 port = 0;
    ASSERT_TRUE(parse_integer(dpa_input_main.port, port));
    ASSERT_TRUE(dpa_punt_inj_init(dpa_control_peer(), port + punt_port_offset, port + inject_port_offset));
    channel_receive_buffer = asked;
    const auto [injected, dropped] = burst(300);
    EXPECT_GT(dropped, 0u);
    // A datagram lost without being counted would show here as a sum below 300.
    EXPECT_EQ(injected + dropped, 300u);
    EXPECT_THAT(
        run("show dpa connection"),
        ContainsRegex(fmt::format("Punt/Inject medium +receive buffer [0-9]+ bytes, {} datagrams dropped by "
                                  "the kernel",
                                  dropped)));
}

TEST_F(PuntInject, GathersInjectsUntilTheIntervalIsOverOrTheQueueIsFull) {
    run("test dpa inject interval 100");
    EXPECT_THAT(inject(datagram()), Punted(PUNT_ARP));

    for (int n = 0; n < 67; ++n) cp.send_datagram(datagram());
    // The 64 that fill the queue go at once. The other 3 stay until the interval of 100
    // microseconds is over, which the advance by 200 sees to.
    EXPECT_THAT(settle().punts, SizeIs(64));
    EXPECT_EQ(agent_count("processed max burst of inject packets"), 1);
    advance(0.0002);
    EXPECT_THAT(settle().punts, SizeIs(3));

    // The last two batches, the older first.
    EXPECT_THAT(
        run("show dpa inject history 2"),
        testing::MatchesRegex("Timestamp    Packets\n[0-9]{4}\\.[0-9]{6}     64\n[0-9.]{11}      3\n"));
    EXPECT_EQ(std::ranges::count(run("show dpa inject history"), '\n'), 1 + 256);
    // Without a number the history has 256 lines after its heading, and a larger number than 1024
    // is cut to that.
    EXPECT_EQ(std::ranges::count(run("show dpa inject history 5000"), '\n'), 1 + 1024);
    EXPECT_EQ(run_failing("test dpa inject interval"), "expecting microseconds");
}

TEST_F(PuntInject, LetsInjectsWaitThatComeTooFastButTakesACrucialOneFirst) {
    // The large ones are sent first and the crucial one last, yet the crucial one must come out
    // first.
    for (int n = 0; n < 7; ++n) cp.send_datagram(datagram(9000), PRIORITY_LOW);
    cp.send_datagram(datagram(), PRIORITY_CRUCIAL);
    const outcome burst = settle();
    // The fourth large one overdraws the burst of 36,000 bytes, and the fifth finds that out.
    ASSERT_THAT(burst.punts, SizeIs(1 + 5));
    EXPECT_THAT(burst.punts[0].packet, SizeIs(60));
    EXPECT_GT(agent_count("slowing injects due to rate"), 0);

    advance(0.001);
    // The two large ones that were held back. None of the seven is lost.
    EXPECT_THAT(settle().punts, SizeIs(2));
}

TEST_F(PuntInject, DropsAnInjectWithoutBuffersAndThenKeepsAReserve) {
    std::vector<u32> taken;
    // Takes what buffers the pool still has. The list is made long again each time, because the
    // previous call cut it to the number received.
    const auto empty_pool = [&] {
        taken.resize(8192);
        taken.resize(vlib_buffer_alloc(taken));
    };
    empty_pool();
    EXPECT_THAT(inject(datagram()), Vanished());
    EXPECT_EQ(agent_count("unable to fill inject buffer cache"), 1);
    EXPECT_EQ(agent_count("no buffers for injected packet"), 1);
    vlib_buffer_free(taken);

    // Besides being delivered, this inject fills the agent's buffer cache again. The cache is out
    // of reach when the pool is emptied next, and from it comes the room for the 9000 bytes after
    // that.
    EXPECT_THAT(inject(datagram()), Punted(PUNT_ARP));
    empty_pool();
    EXPECT_THAT(inject(datagram(9000)), Punted(PUNT_ARP));
    vlib_buffer_free(taken);
}

TEST_F(PuntInject, ReleasesAPuntThatNoDatagramHolds) {
    allow_log_errors("medium socket. Message lengthof 10001 bytes exceeds the maximum of 10000 bytes");
    const auto arp = [](size_t length) {
        return ethernet(broadcast_mac, neighbour, ETHERTYPE_ARP, counting_bytes(length - 14));
    };
    // The punt adds 66 bytes in front: 9934 makes exactly the 10000 that are allowed, and 9935 one
    // too many. The long one comes first, to show that it does not hold up the next.
    EXPECT_THAT(send(port0, {arp(9935), arp(9934)}), Punted(PUNT_ARP, arp(9934)));
    EXPECT_THAT(log(), HasSubstr("lengthof"));
}

TEST_F(PuntInject, AFloodOfPuntsDelaysNoCrucialOneAndStopsNothing) {
    cp.route("10.1.0.0/16", cp.path(port1, neighbour));
    cp.enable_punt(PUNT_TTL_EXCEEDED, PRIORITY_LOW);
    cp.enable_punt(PUNT_ARP, PRIORITY_CRUCIAL);
    // The order of sending is read from these lines of the log.
    run("debug dpa punt on");
    const frame_bytes expired = udp(port0, "10.0.0.1", "10.1.0.2", {.ttl = 1});

    u64 delivered = 0;
    for (int round = 0; round < 10; ++round) {
        // The one crucial punt and the one packet to forward stand among 1000 low ones, 200 before
        // them and 800 after.
        std::vector<frame_bytes> frames(200, expired);
        frames.push_back(ethernet(broadcast_mac, neighbour, ETHERTYPE_ARP, counting_bytes(100)));
        frames.push_back(udp(port0, "10.0.0.1", "10.1.0.2"));
        frames.insert(frames.end(), 800, expired);
        // Marks where this round's lines begin, so that the first line after it is the first punt
        // sent.
        const size_t logged = log().size();
        const outcome result = send(port0, frames);

        EXPECT_THAT(result.sent, SizeIs(1));
        const std::string lines = log().substr(logged);
        // The ARP frame has 14 + 100 bytes, and with the 66 in front it is 180 long, which tells
        // it from the low ones.
        EXPECT_THAT(lines.substr(0, lines.find('\n')), ContainsRegex("DPA_PUNT .* len: 180 "))
            << "sent first";
        // The agent must still answer messages straight after the flood.
        EXPECT_EQ(cp.request(DPA_REQ_HEARTBEAT, dpa_res_heartbeat_t{}).type, DPA_RES_HEARTBEAT);
        // All but the ARP punt, so that only the low ones are held against the policer.
        delivered += result.punts.size() - 1;
        advance(0.01);
    }
    EXPECT_LE(delivered, 400 + 9 * 21);  // the policer's burst, and its rate
}

// Once the control plane is gone for good, punts can go nowhere: each is freed as it comes, not kept, and
// counted as lost. Left in the queue, they would hold buffers that forwarding needs for the rest of the run.
TEST_F(PuntInject, FreesAndCountsThePuntsThatNoControlPlaneWillTake) {
    for (const char* const line : {"peer has disconnected", "RX_MSG: error", "control socket error"})
        allow_log_errors(line);
    run("test dpa socket-error none");
    const frame_bytes arp = ethernet(broadcast_mac, neighbour, ETHERTYPE_ARP, counting_bytes(46));
    // Punts from before the connection was lost are taken off the count below.
    const u64 queued = node_errors("vek-tx", "punt processing");
    cp.disconnect();  // the agent learns of it on its next turn, with these punts on their way
    u64 lost = 0;
    for (int round = 0; round < 4; ++round) {
        const outcome result = send(port0, std::vector<frame_bytes>(250, arp));
        EXPECT_THAT(result.punts, IsEmpty());
        // After each round no buffer may be held, so that punts cannot pile up from one round to
        // the next.
        EXPECT_EQ(host_buffers_in_use(), 0u) << "round " << round;
        lost = agent_count("punts dropped, no connection to the control plane");
        // The punts that the transmit node has handled since then must equal those counted as
        // lost, with none missing and none counted twice.
        EXPECT_EQ(lost, node_errors("vek-tx", "punt processing") - queued) << "round " << round;
        advance(1);
    }
    EXPECT_EQ(lost, 1000u);
    EXPECT_THAT(log(), HasSubstr("dpa_input: control socket error. No longer connected to host.\n"));
}

struct PuntInjectWorkers : PuntInject {
    PuntInjectWorkers() : PuntInject({.threads = {{"superrx", 1}, {"workerx", 2}}}) {}
};

TEST_F(PuntInjectWorkers, TakeTheBatchesInTurn) {
    run("trace add dpa-input 1");
    // inject() lets time pass and waits until the router is quiet, so each datagram is a batch of
    // its own. Four batches over two workers make two for each.
    for (int n = 0; n < 4; ++n) EXPECT_THAT(inject(datagram()), Punted(PUNT_ARP));

    const thread_range workers = vlib_threads_of_role("workerx");
    for (const vlib_worker_thread_t& thread : vlib_worker_threads().subspan(workers.first, workers.count))
        EXPECT_EQ(thread.vm->node(vlib_node_by_name("vek-ingress")).vectors, 2);
    // The traced inject is 60 bytes and its header of 54, and it goes to a worker, not to thread
    // 0.
    EXPECT_THAT(run("show trace"),
                ContainsRegex("dpa-input: inject packet length 114 buffer 0x.*next_thread [1-9]"));
}

}  // namespace
}  // namespace fwd
