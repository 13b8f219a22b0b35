// The command socket, spoken to as fwdctl speaks, while the host turns its loop.
#include <chrono>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include "base/files.h"
#include "host/cli_protocol.h"
#include "host/detail/lifecycle.h"
#include "host_fixture.h"

namespace fwd {
namespace {

constexpr u32 long_lines = 100'000;
u32 pieces_made;

// "socket probe long": long_lines numbered lines, in pieces.
const cli_command probe_long{"socket probe long", "socket probe long", [](auto&, auto& out) -> maybe_error {
                                 out.in_pieces([line = u32{0}](cli_output& out) mutable {
                                     ++pieces_made;
                                     for (; line < long_lines && !out.piece_full(); ++line)
                                         out.line("line {:06} of a long answer", line);
                                     return line < long_lines;
                                 });
                                 return {};
                             }};

std::string expected_long_text() {
    std::string text;
    for (u32 line = 0; line < long_lines; ++line) text += fmt::format("line {:06} of a long answer\n", line);
    return text;
}

class CliSocket : public Host {
protected:
    void SetUp() override {
        path = testing::TempDir() + "cli-" + std::to_string(getpid()) + ".sock";
        start("unix { cli-listen " + path + " }");
    }
    void TearDown() override {
        cli_idle_limit = std::chrono::seconds(10);
        Host::TearDown();
    }

    unique_fd connect_client() const {
        unique_fd client(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0));
        sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(connect(client.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        return client;
    }

    static void say(const unique_fd& client, std::string_view bytes) {
        ASSERT_EQ(send(client.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }

    // Turns the loop for a while of real time: the socket is served a few hundred times a second.
    static void turn_for(std::chrono::milliseconds span) {
        for (const auto end = std::chrono::steady_clock::now() + span;
             std::chrono::steady_clock::now() < end;) {
            host_run_once();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    // All that the host sends, up to its end of the connection; empty if it does not end in time.
    static std::optional<std::string> answer(const unique_fd& client) {
        std::string all;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            host_run_once();
            char piece[65536];
            const ssize_t got = recv(client.get(), piece, sizeof piece, 0);
            if (got == 0) return all;
            if (got > 0) all.append(piece, got);
            if (got < 0 && errno != EAGAIN) return std::nullopt;
        }
        return std::nullopt;
    }

    static bool closed_by_host(const unique_fd& client) {
        char byte;
        return recv(client.get(), &byte, 1, 0) == 0;
    }

    std::string path;
};

TEST_F(CliSocket, AnswersWhileEveryPlaceIsTakenBySilentClients) {
    std::vector<unique_fd> silent;
    for (int n = 0; n < 40; ++n) silent.push_back(connect_client()), turn_for(std::chrono::milliseconds(3));
    const unique_fd asking = connect_client();
    say(asking, std::string(1, CLI_RUN) + "help socket probe long\n");
    EXPECT_EQ(answer(asking), "socket probe long\n" + std::string(1, '\0'));

    // The ones that waited longest made room.
    EXPECT_TRUE(closed_by_host(silent.front()));
    EXPECT_FALSE(closed_by_host(silent.back()));
}

// Connections that come in a burst, and say nothing or close at once, make room among themselves.
TEST_F(CliSocket, KeepsAnAnswerThatIsBeingSentWhileConnectionsPourIn) {
    const unique_fd reader = connect_client();
    say(reader, std::string(1, CLI_RUN) + "socket probe long\n");
    turn_for(std::chrono::milliseconds(20));
    std::vector<unique_fd> silent;
    for (int burst = 0; burst < 4; ++burst) {
        std::vector<unique_fd> gone;
        for (int n = 0; n < 30; ++n) (burst % 2 ? gone : silent).push_back(connect_client());
        gone.clear();
        turn_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(answer(reader), expected_long_text() + '\0');
}

TEST_F(CliSocket, LetsGoOfAClientThatSendsHalfACommandOrNothing) {
    cli_idle_limit = std::chrono::milliseconds(100);
    const unique_fd half = connect_client(), nothing = connect_client(), whole = connect_client();
    say(half, std::string(1, CLI_RUN) + "help pro");
    turn_for(std::chrono::milliseconds(20));
    say(whole, std::string(1, CLI_RUN) + "help socket probe long\n");
    turn_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(closed_by_host(half));
    EXPECT_TRUE(closed_by_host(nothing));
    EXPECT_EQ(answer(whole), "socket probe long\n" + std::string(1, '\0'));  // kept for its reader all along
}

TEST_F(CliSocket, MakesALongAnswerOnlyAsFastAsItIsRead) {
    const unique_fd idle_reader = connect_client();
    pieces_made = 0;
    say(idle_reader, std::string(1, CLI_RUN) + "socket probe long\n");
    turn_for(std::chrono::milliseconds(300));
    // What the socket's buffers take, and a piece or two held beyond it.
    const u32 held = pieces_made;
    EXPECT_LT(held, 12u);
    turn_for(std::chrono::milliseconds(100));
    EXPECT_EQ(pieces_made, held);

    // The host answers others meanwhile, and the reader, once it reads, gets all of it, once.
    const unique_fd other = connect_client();
    say(other, std::string(1, CLI_RUN) + "help socket probe long\n");
    EXPECT_EQ(answer(other), "socket probe long\n" + std::string(1, '\0'));
    EXPECT_EQ(answer(idle_reader), expected_long_text() + '\0');
    EXPECT_GT(pieces_made, 40u);

    cli_output out;  // any other caller gets it whole at once
    EXPECT_EQ(cli_run("socket probe long", out), std::nullopt);
    EXPECT_EQ(out.text, expected_long_text());
}

TEST_F(CliSocket, LetsGoOfAClientThatDoesNotReadItsAnswer) {
    cli_idle_limit = std::chrono::milliseconds(200);
    const unique_fd never_reads = connect_client();
    say(never_reads, std::string(1, CLI_RUN) + "socket probe long\n");
    turn_for(std::chrono::milliseconds(600));
    char piece[65536];
    while (recv(never_reads.get(), piece, sizeof piece, 0) > 0) continue;
    EXPECT_TRUE(closed_by_host(never_reads));
}

}  // namespace
}  // namespace fwd
