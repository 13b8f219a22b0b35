#include "host/telemetry.h"

#include <cstdlib>
#include <filesystem>
#include <future>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <rte_eal.h>

#include "host_fixture.h"

namespace fwd {
namespace {

// Keys as DPDK allows them, two of which come out the same.
const telemetry_endpoint awkward_keys{"/test/keys", "Keys that need mending", [](telemetry_dict& out, auto) {
                                          out.add("rx packets", u64{1});
                                          out.add("rx-packets", u64{2});
                                          out.dict("vek-input").add("a/b", "c \"d\"");
                                          return maybe_error{};
                                      }};

// A client of the host's telemetry socket, as dpdk-telemetry.py is one.
class telemetry_client {
public:
    explicit telemetry_client(const std::string& path) : socket_(::socket(AF_UNIX, SOCK_SEQPACKET, 0)) {
        sockaddr_un address{.sun_family = AF_UNIX};
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
        receive();  // the greeting
    }
    ~telemetry_client() { close(socket_); }

    std::string ask(std::string_view request) {
        EXPECT_EQ(send(socket_, request.data(), request.size(), 0), ssize_t(request.size()));
        return receive();
    }

private:
    std::string receive() {
        std::string reply(16 << 10, '\0');
        const ssize_t length = recv(socket_, reply.data(), reply.size(), 0);
        reply.resize(std::max<ssize_t>(length, 0));
        return reply;
    }

    int socket_;
};

class Telemetry : public Host {
protected:
    // DPDK puts the socket in a runtime directory of the test's own.
    void start_host(const std::string& sections) {
        std::filesystem::create_directories(runtime);
        setenv("RUNTIME_DIRECTORY", runtime.c_str(), 1);
        start(sections);
    }

    // Asks on another thread, as a client's is, and turns the main loop until the answer comes.
    std::string ask(std::string_view request, bool turn = true) {
        std::future<std::string> reply = std::async(std::launch::async, [&] {
            return telemetry_client(std::filesystem::path(rte_eal_get_runtime_dir()) / "dpdk_telemetry.v2")
                .ask(request);
        });
        while (reply.wait_for(std::chrono::milliseconds(turn ? 0 : 10)) != std::future_status::ready)
            if (turn) host_run_once();
        return reply.get();
    }

    void TearDown() override {
        Host::TearDown();
        std::filesystem::remove_all(runtime);
    }

    std::filesystem::path runtime =
        std::filesystem::path(testing::TempDir()) / fmt::format("telemetry.{}", getpid());
};

TEST_F(Telemetry, AnswersFromTheMainLoopWhatTheCommandsShowWhileWorkersForward) {
    start_host("cpu { rx any worker any,any }");
    on_crossing = [](vlib_node_runtime_t& node, vlib_buffer_t& buffer) { node.count_reason(0, buffer); };
    for (int sent = 0; sent < 100; sent++) ASSERT_TRUE(left->send(make_frame()));
    for (size_t received = 0; received < 100; received += right->receive_all().size()) host_run_once();

    EXPECT_THAT(run("show errors"), testing::ContainsRegex(" 100  cross +packets crossed"));
    // The reasons apart from the counts that hold their packets already, so that no sum counts one twice.
    EXPECT_EQ(
        ask("/fwdhost/errors"),
        R"({"/fwdhost/errors":{"cross":{"packets_crossed":100,"reasons":{"counted_by_the_test":100}}}})");
    EXPECT_THAT(ask("/fwdhost/ports"), HasSubstr(R"("rx_packets":100,)"));
    const std::string threads = ask("/fwdhost/threads");
    for (const char* thread : {"main", "rx_0", "wk_0", "wk_1"})
        EXPECT_THAT(threads, HasSubstr(fmt::format(R"("{}":{{"index":)", thread)));
    EXPECT_THAT(threads, HasSubstr(R"("inbox_capacity":1023,)"));
}

TEST_F(Telemetry, MendsKeysAndSaysWhatItCannotAnswer) {
    start_host("");
    EXPECT_EQ(ask("/test/keys"),
              R"({"/test/keys":{"rx_packets":1,"rx_packets_2":2,"vek_input":{"a/b":"c \"d\""}}})");
    EXPECT_EQ(ask("/fwdhost/ports,nosuch"), R"({"/fwdhost/ports":{"error":"there is no port nosuch"}})");
    EXPECT_EQ(ask("/help,/fwdhost/errors"),
              R"({"/help":{"/fwdhost/errors":"Counts of drops and punts that are not 0, by node, and under )"
              R"(each node by reason, as show errors has them"}})");
}

// The client gives up on a main loop that does not turn, and a later one is answered as ever.
TEST_F(Telemetry, GivesUpOnAMainLoopThatStandsStill) {
    start_host("");
    EXPECT_EQ(ask("/fwdhost/errors", false), R"({"/fwdhost/errors":null})");
    EXPECT_EQ(ask("/fwdhost/errors"), R"({"/fwdhost/errors":{}})");
}

}  // namespace
}  // namespace fwd
