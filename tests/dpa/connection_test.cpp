// The control connection as a peer sees it that knows only the bytes.
#include <netinet/in.h>

#include "base/clock.h"
#include "base/text.h"
#include "dpa/agent.h"
#include "dpa/input.h"
#include "dpa/message_table.h"
#include "dpa/punt_inject/channels.h"
#include "dpa/readiness.h"
#include "host/buffer.h"
#include "host/parse.h"
#include "host/startup.h"
#include "host/threads.h"
#include "lookup/fib.h"
#include "support/agent.h"

namespace fwd {
namespace {

using testing::ContainsRegex;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using bytes = std::vector<u8>;

// Builds the bytes of one message: a header of 16 bytes, in little-endian order, then the body.
// The header's length counts the body alone, so message(0, 7) is 16 bytes long and says 0. The
// type is a plain number, which lets the tests name types as a peer does that has no enum.
bytes message(u32 type, u32 tag, bytes_view body = {}) {
    const dpa_msg_hdr_t hdr{DPA_MAGIC_NUMBER, dpa_msg_e(type), tag, u32(body.size())};
    bytes all(sizeof hdr + body.size());
    store_le<dpa_msg_hdr_t>(all.data(), hdr);
    std::copy(body.begin(), body.end(), all.begin() + sizeof hdr);
    return all;
}

// Plays the control plane with a bare TCP socket. start_without_peer comes first, then
// accept_agent, and connect does both; send and receive need the peer that accept_agent sets.
// Tests assign an empty descriptor to peer to close the connection from the far side. The sockets
// do not block, because the test itself has to turn the agent's loop while it waits.
class Connection : public Agent {
protected:
    // The port is taken, but nobody listens on it yet.
    void start_without_peer(std::string_view keys = "") {
        // Port 0 lets the kernel choose a free one, and getsockname below reads back which it was,
        // for the agent's configuration.
        sockaddr_in address{AF_INET, 0, {htonl(INADDR_LOOPBACK)}};
        socklen_t length = sizeof address;
        ASSERT_EQ(bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), length), 0);
        getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length);
        ASSERT_EQ(start_host(
                      fmt::format("hostname 127.0.0.1 port {} lite plu 8 {}", ntohs(address.sin_port), keys)),
                  std::nullopt);
    }
    void accept_agent() {
        // From here on the kernel completes the agent's next attempt. accept4 returns -1 until
        // then, which makes an empty descriptor, and the loop goes on.
        listen(listener_.get(), 1);
        turn_until([&] {
            return bool(peer = unique_fd(accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK)));
        });
    }
    void connect(std::string_view keys = "") {
        start_without_peer(keys);
        accept_agent();
    }

    void turn_until(const std::function<bool()>& done) { cp.wait_until("the agent", done); }
    void send(bytes_view rest) {
        turn_until([&] {
            // The kernel may take a part, and rest shrinks by just that much. A full buffer
            // returns -1, which counts as 0 here, so the same bytes are offered again after the
            // agent has had a turn to read.
            rest = rest.subspan(std::max<ssize_t>(0, ::send(peer.get(), rest.data(), rest.size(), 0)));
            return rest.empty();
        });
    }
    bytes receive(size_t count) {
        bytes all(count);
        size_t got = 0;
        turn_until([&] {
            // Asks for no more than is still missing, so the bytes of the next message stay in the
            // socket for the next call.
            got += std::max<ssize_t>(0, recv(peer.get(), all.data() + got, count - got, 0));
            return got == count;
        });
        return all;
    }

    unique_fd peer;

private:
    unique_fd listener_{socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0)};
};

// The test moves the clock 400 times by half a second, 200 seconds in all, so a try each second
// makes at most 200 attempts. More than 100 are asked for, which leaves room for tries that fall
// due between two turns.
TEST_F(Connection, IsTriedOnceASecondWhileTheMainLoopGoesOn) {
    // Must be written before the agent starts, so that its first attempt has it.
    write_file("/root/dpa_config.txt", "SEND_BUFFER_SIZE 30000\nOTHER 1\n\nRECEIVE_BUFFER_SIZE 30000\n");
    start_without_peer();
    for (int turn = 0; turn < 400; ++turn) {
        host_run_once();
        advance_clock(0.5);
    }
    const std::string lines = log();
    size_t attempts = 0;
    for (size_t at = 0; (at = lines.find("DPA socket buffers", at + 1)) != lines.npos;) ++attempts;
    EXPECT_THAT(attempts, testing::AllOf(testing::Gt(100u), testing::Le(200u)));
    // Linux doubles the size that is set for a socket buffer, hence 60000 for 30000. The receive
    // size, which stands behind OTHER and an empty line, is not taken.
    EXPECT_THAT(lines, HasSubstr(" send: 60000\n"));
    EXPECT_THAT(lines, testing::Not(HasSubstr("receive: 60000")));
    // Why it fails is said once, for the cause stays the same.
    const auto refused = lines.find("DPA_ERROR: Cannot connect to DPC at 127.0.0.1:");
    EXPECT_NE(refused, lines.npos);
    EXPECT_EQ(lines.find("DPA_ERROR: Cannot connect", refused + 1), lines.npos);
    EXPECT_THAT(lines, HasSubstr(" (Connection refused); trying again every second\n"));
    EXPECT_THAT(cli("show dpa connection"), HasSubstr("DPA control socket is disconnected"));

    // Makes the next attempt due, now that the port is about to listen.
    advance_clock(1);
    accept_agent();
    send(message(0, 7));
    // 16 bytes of header and 40 of body: the answer repeats the tag and its body is all zero.
    EXPECT_EQ(receive(56), message(31, 7, bytes(40)));
}

TEST_F(Connection, JoinsAMessageThatComesInPieces) {
    connect("subint 77");
    // The longest body allowed, 65536 bytes, so the message has 65552.
    const bytes hello = message(0, 0xabcd, bytes(DPA_MAX_MSG_DATA_LEN, 0xee));
    // The cuts fall inside the header, at its end (7 + 9 = 16) and one byte before the end of the
    // message (16 + 65535 = 65551). After each piece the agent gets a turn and must stay silent,
    // so the read finds nothing and returns -1.
    for (const auto& [from, length] : {std::pair{0, 7}, {7, 9}, {16, 65535}}) {
        send(clipped(hello, from, length));
        host_run_once();
        EXPECT_EQ(recv(peer.get(), bytes(1).data(), 1, 0), -1) << "answered early";
    }
    // The last byte and a whole second message can arrive in one read, and the agent must find the
    // border between them.
    send(clipped(hello, 65551));
    send(message(27, 5));
    EXPECT_EQ(receive(56), message(31, 0xabcd, bytes(40)));
    // The answer to the second message, in little-endian words: the magic number, type 41, tag 5,
    // a body of 4 bytes, and 0x4d, which is the 77 given with subint above.
    EXPECT_EQ(hex_text(receive(20)),
              "abcd1234"
              "29000000"
              "05000000"
              "04000000"
              "4d000000");
}

TEST_F(Connection, EchoesAHeartbeatOfAnyLengthWithTheTimeOfArrival) {
    connect();
    // The full structure has 40 bytes. One length is greater, one cuts the structure short and one
    // leaves no body at all.
    for (const size_t length : {100, 40, 20, 0}) {
        bytes echo(40, 0xee);
        // Compared exactly, so the clock must read the same here as when the agent receives the
        // message.
        store_le<dpa_timespec_t>(&echo[offsetof(dpa_res_heartbeat_t, dpa_receive_ts)],
                                 {wall_clock_ns() / 1'000'000'000, wall_clock_ns() % 1'000'000'000});
        // Growing to 100 fills the bytes from 40 on with zeros, so those the peer sent there are
        // not echoed. Shrinking cuts the answer to the length of the request.
        echo.resize(length);
        send(message(1, 9, bytes(length, 0xee)));
        EXPECT_EQ(receive(16 + length), message(32, 9, echo)) << length;
    }
}

// A quiet connection is left to the kernel to watch, and each request that comes then is served.
TEST_F(Connection, ServesWhatComesWhileTheConnectionIsWatched) {
    connect();
    for (const u32 tag : {1u, 2u, 3u}) {
        // The watch begins after some quiet passes, and the limit turns a watch that does not
        // begin into a failure of the assertion below. Going round three times shows that the
        // agent returns to the watch after it has served a request.
        for (int pass = 0; pass < 1000 && !dpa_sockets_watched(); ++pass) host_run_once();
        ASSERT_TRUE(dpa_sockets_watched());
        send(message(27, tag));
        EXPECT_EQ(zero_extended<dpa_msg_hdr_t>(receive(20)).msg_tag, tag);
    }
}

TEST_F(Connection, HoldsRequestsBackWhileThePeerDoesNotReadAndLosesNone) {
    // Keeps the send buffer small against the answers, which come to 20,000 times 900 bytes, or
    // 18,000,000.
    write_file("/root/dpa_config.txt", "SEND_BUFFER_SIZE 65536\n");
    connect();
    constexpr u32 count = 20'000;
    bytes requests;
    for (u32 tag = 0; tag < count; ++tag)
        for (const u8 byte : message(DPA_REQ_TCAM_ATTRIBUTES, tag)) requests.push_back(byte);
    send(requests);
    // Turns enough for the agent to do all it can while nobody reads. It must have stopped before
    // the last request, or the count would show 20000.
    for (int turn = 0; turn < 100; ++turn) host_run_once();
    EXPECT_THAT(cli("show dpa connection"), testing::Not(ContainsRegex("DPA_REQ_TCAM_ATTRIBUTES +20000 ")));

    // Reading makes room again, and the tags must come in the order of the requests without a gap.
    for (u32 tag = 0; tag < count; ++tag) ASSERT_EQ(zero_extended<dpa_msg_hdr_t>(receive(900)).msg_tag, tag);
    EXPECT_THAT(cli("show dpa connection"), ContainsRegex("DPA_RES_TCAM_ATTRIBUTES +20000 +0.00 +18000000 "));
    // Rates are 0.00 until time passes. Over 10 seconds, 20000 messages make 2000.00 a second, and
    // their 320000 bytes (16 each) make 32000.00.
    advance_clock(10);
    host_run_once();
    EXPECT_THAT(cli("show dpa connection"),
                ContainsRegex("DPA_REQ_TCAM_ATTRIBUTES +20000 +2000.00 +320000 +32000.00"));
}

TEST_F(Connection, AbortsWhenTheFramingIsLost) {
    connect();
    // Runs in the child process of EXPECT_EXIT, where the wait has no end of its own, so the abort
    // must end it. The child's agent reads the header from the connection it shares with the
    // parent, whose own agent has not turned and can serve the next case.
    const auto serve = [&](dpa_msg_hdr_t hdr) {
        send(bytes_of(hdr));
        turn_until([] { return false; });
    };
    EXPECT_EXIT(serve({.magic_number = 1}), testing::KilledBySignal(SIGABRT), "");
    EXPECT_THAT(log(),
                HasSubstr("Invalid magic value (0x00000001) received in the message. Expected 0x3412cdab."));
    // One byte over the limit is enough.
    EXPECT_EXIT(serve({.msg_tag = 3, .msg_data_len = 65537}), testing::KilledBySignal(SIGABRT), "");
    EXPECT_THAT(log(), HasSubstr("too big: (65537 > 65536) for type 0, tag 0x00000003"));
    // As a signed number this length would be negative and pass a test for too big, so the
    // comparison must be unsigned.
    EXPECT_EXIT(serve({.msg_data_len = 0x80000000}), testing::KilledBySignal(SIGABRT), "");
    EXPECT_THAT(log(), HasSubstr("too big: (2147483648 > 65536)"));
}

TEST_F(Connection, EndsTheMainLoopWhenThePeerCloses) {
    connect();
    // Closes the peer's end, which the agent reads as the end of the stream.
    peer = {};
    testing::internal::CaptureStderr();
    // Returns just because the agent stops the loop, and 1 is the status of a failure. The short
    // reason goes to stderr, and the log has the details.
    EXPECT_EQ(host_run(), 1);
    EXPECT_THAT(
        testing::internal::GetCapturedStderr(),
        testing::MatchesRegex("fwdhost: the control socket to the control plane at 127.0.0.1:[0-9]+ failed "
                              "\\(closed by the control plane\\), so the agent stops here; its log has "
                              "more\n"));
    EXPECT_THAT(log(), HasSubstr("dpa_input: control socket error. No longer connected to host.\n"));
    EXPECT_THAT(log(), HasSubstr("DPA intentionally exiting due to error with control socket\n"));
}

// The kernel holds a watched socket open, so the agent that stops takes the watch back first: each
// channel's port is free again once the main loop has ended.
TEST_F(Connection, LetsGoOfItsSocketsWhenThePeerClosesWhileTheyAreWatched) {
    connect("sim");
    for (int pass = 0; pass < 1000 && !dpa_sockets_watched(); ++pass) host_run_once();
    ASSERT_TRUE(dpa_sockets_watched());
    u16 port = 0;
    ASSERT_TRUE(parse_integer(dpa_input_main.port, port));
    // Tries to bind the port, which fails while another socket holds it. The probe closes its own
    // socket on return, so asking does not take the port.
    const auto port_is_free = [](u16 number) {
        const unique_fd udp(socket(AF_INET, SOCK_DGRAM, 0));
        const sockaddr_in address{AF_INET, htons(number), {htonl(INADDR_LOOPBACK)}};
        return bind(udp.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    };
    // Shows first that the ports are in use, for without that the check after the stop would prove
    // nothing. Channel n has the port of the agent plus the offset plus n.
    for (u16 channel = 0; channel < PUNT_PRIORITY_TPA; ++channel)
        ASSERT_FALSE(port_is_free(port + inject_port_offset + channel))
            << "channel " << channel << " is open";

    peer = {};
    testing::internal::CaptureStderr();
    EXPECT_EQ(host_run(), 1);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("(closed by the control plane)"));
    for (u16 channel = 0; channel < PUNT_PRIORITY_TPA; ++channel)
        EXPECT_TRUE(port_is_free(port + inject_port_offset + channel)) << "channel " << channel;
}

TEST_F(Connection, CanBeToldToOutliveThePeer) {
    connect();
    cli("test dpa socket-error none");
    EXPECT_THAT(cli("show dpa connection"), HasSubstr("DPA control socket is connected"));
    peer = {};
    // The agent notices the close in its own time, so the command is asked after each turn.
    turn_until([] { return cli("show dpa connection").starts_with("DPA control socket is disconnected"); });
    const std::string lines = log();
    // A further turn adds no line to the log, so the loss is not reported again and again.
    host_run_once();
    EXPECT_EQ(log(), lines);
    EXPECT_FALSE(vlib_main_loop_exiting());

    // It still naps on every turn, as an idle agent does, also while punts wait that it can no longer send.
    vlib_buffer_t* const punt = vlib_buffer_alloc();
    ASSERT_TRUE(punt);
    tx_punt.push(PUNT_PRIORITY_LOW, vlib_buffer_index(*punt));
    // The counter must grow by exactly 100 over 100 turns, one nap a turn. A punt that waits must
    // not keep the agent from napping, or it would spin for as long as the peer is gone.
    const u64 naps = dpa_input_state.dpa_idle_iterations;
    for (int turn = 0; turn < 100; ++turn) host_run_once();
    EXPECT_EQ(dpa_input_state.dpa_idle_iterations - naps, 100u);
}

using Dispatch = Agent;

TEST_F(Dispatch, RefusesWhatItDoesNotServeButNeverAnswersAnError) {
    start();
    // ~0 stands for a type far outside the enumeration, which must be refused like the others and
    // not used as an index.
    for (const u32 type : {2u, 4u, 5u, 21u, 26u, 31u, 48u, 50u, 52u, 53u, ~0u}) {
        cp.send(dpa_msg_e(type));
        EXPECT_THAT(cp.refusals(), ElementsAre(cp_refusal{DPA_ERR_NOT_SERVED})) << type;
    }
    // Nothing may come back for these, with or without a body, since an answer to an error could
    // itself be answered with one.
    cp.send(DPA_ERROR);
    cp.send(DPA_ERROR, dpa_error_t{DPA_ERR_TM_NODE, 0});
    EXPECT_THAT(cp.refusals(), IsEmpty());
    // The counts come from the loop: 52 is DPA_MAX_MSG itself, and 53 and ~0 are the two beyond
    // it.
    EXPECT_THAT(cli("show dpa connection"), ContainsRegex("DPA_MAX_MSG +1 .*Out of range type +2 "));
}

TEST_F(Dispatch, SharesOneBarrierAmongWritesUntilAMessageForbidsIt) {
    start();
    // Clearing the statistics sets the barrier count back to 0. The messages go out together, and
    // asking for the refusals makes the agent work through them before the count is read.
    const auto syncs_for = [&](std::initializer_list<dpa_msg_e> types) {
        cli("clear dpa stat connection");
        for (const dpa_msg_e type : types) cp.send(type);
        cp.refusals();
        return vlib_barrier_sync_count();
    };
    constexpr dpa_msg_e write = DPA_INSERT_DIRECT_TABLE_ENTRY;
    EXPECT_EQ(syncs_for({DPA_REQ_CAPABILITY}), 0u);
    // The request between the writes does not end the barrier, so three writes share one.
    EXPECT_EQ(syncs_for({write, write, DPA_REQ_CAPABILITY, write}), 1u);
    // The TCAM line ends the shared barrier, and the write after it needs a second.
    EXPECT_EQ(syncs_for({write, DPA_WRITE_TCAM_LINE, write}), 2u);
}

// With every trace on. The sanitizers judge much of this.
TEST_F(Dispatch, SurvivesEveryTypeCutAtEveryLength) {
    start();
    cli("debug dpa all on");
    for (u32 type = 0; type <= DPA_MAX_MSG; ++type) {
        for (const u32 word : {0u, 1u, 113u, 128u, 129u, 379u, ~0u}) {
            const std::vector<u32> words(70, word);
            // Every length up to 48, where the fixed parts of messages end, then steps of 29 up to
            // the 280 bytes of the 70 words.
            for (size_t length = 0; length <= 4 * words.size(); length += length < 48 ? 1 : 29) {
                // A vector of exactly this length, so that a read past the body leaves its memory
                // and a sanitizer can see it.
                const bytes body(reinterpret_cast<const u8*>(words.data()),
                                 reinterpret_cast<const u8*>(words.data()) + length);
                dpa_log_message({dpa_msg_e(type), 0, body}, DPA_MSG_RX);  // with nothing behind it
                cp.send(dpa_msg_e(type), body);
                // From the least length on, the answer depends on the content, so just the shorter
                // ones are checked. The list may also hold refusals of longer messages, hence
                // Contains.
                if (length >= dpa_message_info(dpa_msg_e(type)).least_body) continue;
                ASSERT_THAT(cp.refusals(), testing::Contains(cp_refusal{DPA_ERR_NOT_SERVED})) << type;
            }
            // Empties the list, so that the next round does not find a refusal of this one.
            cp.refusals();
        }
    }
}

TEST_F(Dispatch, TakesNothingFromTheBytesBehindAShortMessage) {
    start();
    cp.send(DPA_INSERT_TREE_ENTRY, dpa_insert_tree_entry_t{DPA_TREE_IPV4, 0, 4, 32, 5}, u8{10});
    // This and the two below lack the data that they announce and are refused, which makes three
    // refusals for four messages.
    cp.send(DPA_INSERT_DIRECT_TABLE_ENTRY, dpa_insert_direct_table_entry_t{HVY_TID_ING_UIDB, 1, 16});
    cp.send(DPA_INSERT_RAW_CONFIG_ENTRY, dpa_raw_config_entry_t{HVY_TID_QOS_DEFAULT_QUEUE_CONFIG, 0, 180});
    cp.send(DPA_REMOVE_SUB_INTERFACE, u32{9}, u32{1});  // of one member, which it does not name
    EXPECT_EQ(cp.refusals(), std::vector(3, cp_refusal{DPA_ERR_NOT_SERVED}));
    EXPECT_EQ(vekfib_lookup<IPV4_TABLE_ID>(0, bytes{10, 0, 0, 0}.data()), 5u);
}

TEST_F(Dispatch, TracesMessagesWhileAsked) {
    start();
    cli("debug dpa msg on");
    // Tree 9 does not exist, and the trace must say so without failing on the name. Its length of
    // 24 is five words and the four bytes of the key.
    cp.insert_prefix(dpa_tree_e(9), 3, bytes{10, 1, 0, 0}, 16, 5);
    cp.write(165, 0, {});
    cp.refusals();
    EXPECT_THAT(log(), HasSubstr(" len: 24 tree_id: 9 (INVALID TREE ID) vrf_id: 3 key_len: 4 mask_len: 16 "
                                 "leaf_index: 5 key: 0a010000\n"));
    EXPECT_THAT(log(), HasSubstr("table_id: 165 (INVALID TABLE ID"));
    EXPECT_THAT(
        log(),
        ContainsRegex("DPA_MSG: TX_MSG: type: DPA_ERROR {12}tag: 0x[0-9a-f]{8} len: 12 error_type: 32 "));
}

TEST_F(Dispatch, TestRequestsNeedTheGuardAndToBeEnabled) {
    start();
    // Sends one test request and returns the outcome from its answer. The magic number is right
    // unless a case passes another.
    const auto outcome = [&](dpa_test_type_e type, u64 argument, u32 magic = DPA_TEST_MAGIC) {
        return cp.request(DPA_REQ_TEST, dpa_req_test_msg_t{magic, type, argument})
            .body<dpa_res_test_msg_t>()
            .outcome;
    };
    // The sync makes sure that the agent has dealt with the heartbeat, so an empty list means it
    // was left unanswered and not that it is still to come.
    const auto heart_beats = [&] {
        cp.send(DPA_REQ_HEARTBEAT, dpa_res_heartbeat_t{});
        cp.sync();
        return !cp.take(DPA_RES_HEARTBEAT).empty();
    };
    // The guard comes before the type: even the request to enable is refused without it.
    EXPECT_EQ(outcome(DPA_TEST_ENABLE, 1, 0), DPA_TEST_RC_BAD_MAGIC_NUMBER);
    EXPECT_EQ(outcome(DPA_TEST_HB_CONTROL, 1), DPA_TEST_RC_TESTS_NOT_ENABLED);
    EXPECT_TRUE(heart_beats());

    EXPECT_EQ(outcome(DPA_TEST_ENABLE, 1), DPA_TEST_RC_OK);
    EXPECT_EQ(outcome(dpa_test_type_e(4), 1), DPA_TEST_RC_UNRECOGNIZED_TYPE);
    EXPECT_EQ(outcome(DPA_TEST_BLOCK_DPA_INPUT, 10), DPA_TEST_RC_OK);
    EXPECT_EQ(outcome(DPA_TEST_HB_CONTROL, 1), DPA_TEST_RC_OK);
    EXPECT_FALSE(heart_beats());
    // Turning the tests off also undoes what they had set: heartbeats are answered again though
    // nothing turned that control back.
    EXPECT_EQ(outcome(DPA_TEST_ENABLE, 0), DPA_TEST_RC_OK);
    EXPECT_TRUE(heart_beats());
}

}  // namespace
}  // namespace fwd
