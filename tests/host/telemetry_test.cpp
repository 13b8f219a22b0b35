#include "host/telemetry.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>
#include <thread>

#include <sched.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <rte_eal.h>
#include <rte_version.h>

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

// Rows by name, more than one answer holds, one of them named as the mark of a cut answer.
std::vector<std::string> row_names() {
    std::vector<std::string> names{"truncated"};
    for (int n = 1; n < 2000; n++) names.push_back(fmt::format("row-{}", n));
    return names;
}
const telemetry_endpoint many_rows{"/test/rows", "Rows by name",
                                   [](telemetry_dict& out, std::string_view params) {
                                       for (const std::string& name : row_names())
                                           if (params.empty() || params == name)
                                               out.dict(name).add("text", "some words of the row");
                                       return maybe_error{};
                                   },
                                   row_names};

// Names that come out as the same key two by two, so that every other key is given a number.
const telemetry_endpoint twin_keys{"/test/twins", "Keys in pairs", [](telemetry_dict& out, auto) {
                                       for (int n = 0; n < 2000; n++) {
                                           out.add(fmt::format("k.{}", n), u64{1});
                                           out.add(fmt::format("k-{}", n), u64{2});
                                       }
                                       return maybe_error{};
                                   }};

// Whether `text` is one JSON value, strictly, as Python's json.loads takes it after decoding it as UTF-8.
class json_check {
public:
    explicit json_check(std::string_view text) : text_(text) {}
    bool whole() { return value() && (space(), at_ == text_.size()); }

private:
    void space() {
        while (at_ < text_.size() && std::strchr(" \t\r\n", text_[at_])) at_++;
    }
    bool take(char c) { return space(), at_ < text_.size() && text_[at_] == c ? (at_++, true) : false; }
    bool value() {
        space();
        if (at_ >= text_.size()) return false;
        const char c = text_[at_];
        if (c == '{') return items('}', true);
        if (c == '[') return items(']', false);
        if (c == '"') return string();
        for (const std::string_view word : {"null", "true", "false"})
            if (text_.substr(at_).starts_with(word)) return at_ += word.size(), true;
        const size_t start = at_;
        while (at_ < text_.size() && std::isdigit(u8(text_[at_]))) at_++;
        return at_ > start;
    }
    bool items(char end, bool keyed) {
        at_++;
        if (take(end)) return true;
        do {
            if (keyed && !(space(), string() && take(':'))) return false;
            if (!value()) return false;
        } while (take(','));
        return take(end);
    }
    bool string() {
        if (at_ >= text_.size() || text_[at_++] != '"') return false;
        while (at_ < text_.size()) {
            const u8 c = u8(text_[at_++]);
            if (c == '"') return true;
            if (c < 0x20) return false;
            if (c == '\\') {
                if (at_ >= text_.size()) return false;
                const char e = text_[at_++];
                if (e == 'u') {
                    if (at_ + 4 > text_.size() || !std::all_of(&text_[at_], &text_[at_ + 4], ::isxdigit))
                        return false;
                    at_ += 4;
                } else if (!std::strchr("\"\\/bfnrt", e)) {
                    return false;
                }
            } else if (c >= 0x80 && !utf8(c)) {
                return false;
            }
        }
        return false;
    }
    bool utf8(u8 lead) {
        const int more = lead >= 0xF0 && lead <= 0xF4  ? 3
                         : lead >= 0xE0                ? 2
                         : lead >= 0xC2 && lead < 0xE0 ? 1
                                                       : -1;
        if (more < 0 || lead > 0xF4) return false;
        u32 code = lead & (0x3F >> more);
        for (int n = 0; n < more; n++, at_++) {
            if (at_ >= text_.size() || (u8(text_[at_]) & 0xC0) != 0x80) return false;
            code = code << 6 | (u8(text_[at_]) & 0x3F);
        }
        const u32 least[] = {0, 0x80, 0x800, 0x10000};
        return code >= least[more] && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
    }

    std::string_view text_;
    size_t at_ = 0;
};

// A client of the host's telemetry socket, as dpdk-telemetry.py is one.
class telemetry_client {
public:
    explicit telemetry_client(const std::string& path = socket_path(), bool greeted = true)
        : socket_(::socket(AF_UNIX, SOCK_SEQPACKET, 0)) {
        sockaddr_un address{.sun_family = AF_UNIX};
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
        if (greeted) greeting = receive();
    }
    static std::string socket_path() { return std::string(rte_eal_get_runtime_dir()) + "/dpdk_telemetry.v2"; }
    ~telemetry_client() { close(socket_); }

    std::string ask(std::string_view request) {
        EXPECT_EQ(send(socket_, request.data(), request.size(), 0), ssize_t(request.size()));
        return receive();
    }

    std::string receive() {
        std::string reply(64 << 10, '\0');
        const ssize_t length = recv(socket_, reply.data(), reply.size(), 0);
        reply.resize(std::max<ssize_t>(length, 0));
        return reply;
    }

    int socket() const { return socket_; }
    std::string greeting;

private:
    int socket_;
};

class Telemetry : public Host {
protected:
    // The socket goes in DPDK's runtime directory, which is the test's own.
    void start_host(const std::string& sections) {
        std::filesystem::create_directories(runtime);
        setenv("RUNTIME_DIRECTORY", runtime.c_str(), 1);
        start(sections);
    }

    // Asks on another thread, as a client's is, and turns the main loop until the answer comes.
    std::string ask(std::string_view request, bool turn = true) {
        std::future<std::string> reply =
            std::async(std::launch::async, [&] { return telemetry_client().ask(request); });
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
    on_crossing = [n = 0](vlib_node_runtime_t& node, vlib_buffer_t& buffer) mutable {
        node.count_reason(n++ % 2, buffer);
    };
    for (int sent = 0; sent < 100; sent++) ASSERT_TRUE(left->send(make_frame()));
    for (size_t received = 0; received < 100; received += right->receive_all().size()) host_run_once();

    EXPECT_THAT(run("show errors"), testing::ContainsRegex(" 100  cross +packets crossed"));
    // The reasons apart from the counts that hold their packets already, so that no sum counts one twice;
    // and once more, the drops apart from the punts.
    const std::string cross =
        R"({"cross":{"packets_crossed":100,"reasons":{"counted_by_the_test":50,"punted_by_the_test":50},)"
        R"("drop_reasons":{"counted_by_the_test":50},"punt_reasons":{"punted_by_the_test":50}}})";
    EXPECT_EQ(ask("/fwdhost/errors"), R"({"/fwdhost/errors":)" + cross + "}");
    EXPECT_EQ(ask("/fwdhost/errors,cross"), R"({"/fwdhost/errors":)" + cross + "}");
    EXPECT_EQ(ask("/fwdhost/errors/list"), R"({"/fwdhost/errors/list":["cross"]})");
    EXPECT_EQ(ask("/fwdhost/errors,extra"),
              R"({"/fwdhost/errors":{"error":"there is no node extra with a count"}})");
    EXPECT_THAT(ask("/fwdhost/ports"), HasSubstr(R"("rx_packets":100,)"));
    const std::string threads = ask("/fwdhost/threads");
    for (const char* thread : {"main", "rx_0", "wk_0", "wk_1"})
        EXPECT_THAT(threads, HasSubstr(fmt::format(R"("{}":{{"index":)", thread)));
    EXPECT_THAT(threads, HasSubstr(R"("inbox_capacity":1023,)"));
    EXPECT_EQ(ask("/fwdhost/threads/list"), R"({"/fwdhost/threads/list":["main","rx_0","wk_0","wk_1"]})");
    EXPECT_THAT(ask("/fwdhost/threads,wk_1"),
                testing::StartsWith(R"({"/fwdhost/threads":{"wk_1":{"index":)"));
}

// What dpdk-telemetry.py and DPDK's collectors expect of DPDK's socket, and the ports joined to DPDK's by
// their port ids and counter names.
TEST_F(Telemetry, SpeaksAsDpdkDoes) {
    start_host("");
    for (int sent = 0; sent < 3; sent++) cross(make_frame());
    telemetry_client client;
    EXPECT_EQ(client.greeting,
              fmt::format(R"({{"version":"{}","pid":{},"max_output_len":16384}})", rte_version(), getpid()));
    EXPECT_EQ(ask("/info"), fmt::format(R"({{"/info":{}}})", client.greeting));
    EXPECT_EQ(ask("/help"), R"({"/help":"Returns help text for a command. Parameters: string command"})");
    EXPECT_EQ(ask("/help,/ethdev/list"),
              R"({"/help":{"/ethdev/list":"Returns list of available ethdev ports. Takes no parameters"}})");
    EXPECT_EQ(ask("/help,/nosuch"), R"({"/help":null})");
    EXPECT_EQ(ask("/nosuch"), R"({"/nosuch":null})");
    EXPECT_THAT(ask("/"), HasSubstr(R"("/","/ethdev/list","/ethdev/stats","/fwdhost/errors",)"));
    EXPECT_EQ(ask("/ethdev/list"), R"({"/ethdev/list":[0,1]})");
    EXPECT_THAT(ask("/ethdev/stats,0"),
                testing::StartsWith(R"({"/ethdev/stats":{"ipackets":3,"opackets":0,)"));
    EXPECT_EQ(ask("/ethdev/stats,9"), R"({"/ethdev/stats":null})");
    EXPECT_EQ(ask("/ethdev/stats"), R"({"/ethdev/stats":null})");
    EXPECT_EQ(ask("/fwdhost/ports/list"), R"({"/fwdhost/ports/list":["net_ring_left","net_ring_right"]})");
    EXPECT_THAT(
        ask("/fwdhost/ports,net_ring_right"),
        AllOf(HasSubstr(R"("port_id":1,)"), HasSubstr(R"("tx_packets":3,)"),
              HasSubstr(R"("ipackets":0,"ibytes":0,"imissed":0,"ierrors":0,"rx_nombuf":0,"opackets":3,)")));
    // A parameter where none is taken.
    EXPECT_EQ(ask("/test/keys,extra"), R"({"/test/keys":{"error":"/test/keys takes no parameter"}})");
    for (const char* path : {"/", "/info", "/ethdev/list"})
        EXPECT_EQ(ask(fmt::format("{},0", path)),
                  fmt::format(R"({{"{0}":{{"error":"{0} takes no parameter"}}}})", path));
    EXPECT_EQ(ask("/fwdhost/ports,net_ring_left extra"),
              R"({"/fwdhost/ports":{"error":"there is no port net_ring_left extra"}})");
}

// An answer that outgrows what a client takes says where it was cut; the names come whole, page by page.
TEST_F(Telemetry, CutsLongAnswersWithAMarkAndPagesTheirNames) {
    start_host("");
    const std::string all = ask("/test/rows");
    ASSERT_LE(all.size(), TELEMETRY_ANSWER_BYTES);
    const std::smatch cut = [&] {
        std::smatch found;
        std::regex_search(all, found, std::regex(R"(\},"truncated":(\d+)\}\}$)"));
        return found;
    }();
    ASSERT_FALSE(cut.empty()) << all.substr(all.size() - 100);
    const size_t given = std::stoul(cut[1]);
    EXPECT_GT(given, 200u);
    EXPECT_THAT(all, testing::StartsWith(
                         R"({"/test/rows":{"truncated_2":{"text":"some words of the row"},"row_1":)"));
    EXPECT_THAT(
        all, HasSubstr(fmt::format(R"("row_{}":{{"text":"some words of the row"}},"truncated")", given - 1)));
    EXPECT_TRUE(json_check(all).whole());

    std::vector<std::string> names;
    for (size_t pages = 0;; pages++) {
        const std::string page = ask(fmt::format("/test/rows/list,{}", names.size()));
        ASSERT_LE(page.size(), TELEMETRY_ANSWER_BYTES);
        const std::string prefix = R"({"/test/rows/list":[)";
        ASSERT_THAT(page, testing::StartsWith(prefix));
        if (page == prefix + "]}") {
            EXPECT_GT(pages, 1u);
            break;
        }
        std::stringstream listed(page.substr(prefix.size(), page.size() - prefix.size() - 2));
        for (std::string name; std::getline(listed, name, ',');)
            names.push_back(name.substr(1, name.size() - 2));
    }
    EXPECT_EQ(names, row_names());

    // The numbers that mend keys taken already are counted too.
    const std::string twins = ask("/test/twins");
    EXPECT_LE(twins.size(), TELEMETRY_ANSWER_BYTES);
    EXPECT_THAT(twins, testing::ContainsRegex(R"("k_1_2":2,.*,"truncated":[0-9]+\}\}$)"));
    EXPECT_TRUE(json_check(twins).whole());
    EXPECT_EQ(ask("/test/rows,row-1999"), R"({"/test/rows":{"row_1999":{"text":"some words of the row"}}})");
    EXPECT_EQ(ask("/test/rows/list,x"),
              R"({"/test/rows/list":{"error":"the parameter is the number of the first name to give"}})");
}

// Whatever bytes a request holds, the answer is JSON: every byte value after the paths and alone, and
// strings that break naive escaping.
TEST_F(Telemetry, AnswersEveryRequestWithJson) {
    start_host("");
    std::vector<std::string> requests;
    for (int byte = 0; byte < 256; byte++) {
        const std::string one(1, char(byte));
        for (const char* path : {"/fwdhost/ports,", "/fwdhost/errors,", "/fwdhost/threads,", "/help,",
                                 "/test/keys,", "/test/rows,", "/ethdev/stats,", ""})
            requests.push_back(path + one);
        requests.push_back("/" + one + "/x,");
    }
    for (const std::string& hostile :
         std::vector<std::string>{"\xff\xfe\x80", "\xc3\x28", "\xe0\x80\xaf", "\xed\xa0\x80",
                                  "\xf4\x90\x80\x80", "\"\\\"\\", "%n%s%s", std::string("left\0right", 10),
                                  std::string("\0\0", 2), "\xe2\x82", "caf\xc3\xa9 \xf0\x9f\x98\x80"})
        for (const char* path : {"/fwdhost/ports,", "/help,", "/fwdhost/threads,", "/test/rows/list,", ""})
            requests.push_back(path + hostile);
    requests.push_back("/fwdhost/ports," + std::string(5000, '\xff'));
    requests.push_back(std::string(3000, '/'));

    telemetry_client client;
    for (const std::string& request : requests) {
        std::future<std::string> reply = std::async(std::launch::async, [&] { return client.ask(request); });
        while (reply.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) host_run_once();
        const std::string answer = reply.get();
        if (request.empty() || request.starts_with(std::string(1, '\0')))
            continue;  // as if closed, or nothing
        EXPECT_TRUE(json_check(answer).whole()) << testing::PrintToString(request) << " " << answer;
        EXPECT_LE(answer.size(), TELEMETRY_ANSWER_BYTES);
    }
    EXPECT_EQ(ask("/fwdhost/ports,\xc3\x28"),
              "{\"/fwdhost/ports\":{\"error\":\"there is no port \\ufffd(\"}}");
    EXPECT_EQ(ask("/help,/x\x01"), "{\"/help\":null}");
    EXPECT_EQ(ask("/x\x01\"\xc3\xa9"), "{\"/x\\u0001\\\"\xc3\xa9\":null}");
}

// Clients that never speak: when every place is taken the one that waited longest makes room, and one
// that asks nothing for the idle time is let go, on the host's clock.
TEST_F(Telemetry, LetsSilentClientsGo) {
    start_host("");
    std::vector<std::unique_ptr<telemetry_client>> silent;
    for (size_t n = 0; n < TELEMETRY_CLIENTS + 5; n++) silent.push_back(std::make_unique<telemetry_client>());
    EXPECT_THAT(ask("/fwdhost/threads"), HasSubstr(R"("main":{"index":0,)"));
    EXPECT_EQ(silent.front()->receive(), "");  // closed to make room
    telemetry_client speaking;
    turn_after(TELEMETRY_IDLE_SECONDS - 1);
    std::future<std::string> reply = std::async(std::launch::async, [&] { return speaking.ask("/info"); });
    EXPECT_THAT(reply.get(), HasSubstr("max_output_len"));
    advance_clock(2);
    EXPECT_EQ(silent.back()->receive(), "");
    EXPECT_THAT(speaking.ask("/info"), HasSubstr("max_output_len"));
}

TEST_F(Telemetry, MendsKeysAndSaysWhatItCannotAnswer) {
    start_host("");
    EXPECT_EQ(ask("/test/keys"),
              R"({"/test/keys":{"rx_packets":1,"rx_packets_2":2,"vek_input":{"a/b":"c \"d\""}}})");
    EXPECT_EQ(ask("/fwdhost/ports,nosuch"), R"({"/fwdhost/ports":{"error":"there is no port nosuch"}})");
    EXPECT_EQ(ask("/help,/fwdhost/errors"),
              R"({"/help":{"/fwdhost/errors":"Counts of drops and punts that are not 0, by node, and under )"
              R"(each node by reason, as show errors has them. Takes a node's name or none"}})");
}

// A taken key is found among the fifteen hundred of a full answer without going through them: each twin is
// compared with the one that it meets, and hardly any other key with another.
TEST_F(Telemetry, FindsATakenKeyWithoutGoingThroughTheOthers) {
    start_host("");
    const u64 before = telemetry_main_loop_cost().keys_compared;
    const std::string twins = ask("/test/twins");
    const u64 compared = telemetry_main_loop_cost().keys_compared - before;
    std::smatch cut;
    ASSERT_TRUE(std::regex_search(twins, cut, std::regex(R"("truncated":(\d+)\}\}$)")));
    const u64 keys = std::stoul(cut[1]);
    ASSERT_GT(keys, 1000u);
    EXPECT_GE(compared, keys / 2) << "keys were compared where nothing counts them";
    EXPECT_LE(compared, 2 * keys);
}

// The client gives up on a main loop that does not turn, and a later one is answered as ever.
TEST_F(Telemetry, GivesUpOnAMainLoopThatStandsStill) {
    start_host("");
    EXPECT_EQ(ask("/fwdhost/errors", false), R"({"/fwdhost/errors":null})");
    EXPECT_EQ(ask("/fwdhost/errors"), R"({"/fwdhost/errors":{}})");
}

// The socket's thread, found by its name, which it takes once it has started; 0 if there is none.
pid_t telemetry_thread() {
    for (int tries = 0; tries < 200; tries++, std::this_thread::sleep_for(std::chrono::milliseconds(10)))
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
            if (std::ifstream comm(task.path() / "comm");
                std::string(std::istreambuf_iterator<char>(comm), {}) == "telemetry\n")
                return pid_t(std::stol(task.path().filename()));
    return 0;
}

// What the thread has run, in clock ticks.
long busy_ticks(pid_t thread) {
    std::ifstream stat(fmt::format("/proc/self/task/{}/stat", thread));
    std::string text(std::istreambuf_iterator<char>(stat), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int n = 3; n < 14; n++) fields >> field;  // from the state to cmajflt
    long user = 0, system = 0;
    fields >> user >> system;
    return user + system;
}

// A client that leaves while the main loop has yet to answer it costs neither thread anything more.
TEST_F(Telemetry, ForgetsAClientThatLeavesBeforeItsAnswer) {
    start_host("");
    const pid_t thread = telemetry_thread();
    ASSERT_NE(thread, 0);
    {
        telemetry_client leaving;
        ASSERT_EQ(send(leaving.socket(), "/fwdhost/threads", 16, 0), 16);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const long before = busy_ticks(thread);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_LT(busy_ticks(thread) - before, 10) << "the socket's thread polled for a client that had gone";
    const u64 answers = telemetry_main_loop_cost().answers;
    host_run_once();
    EXPECT_EQ(telemetry_main_loop_cost().answers, answers) << "the main loop answered a client that had gone";
    EXPECT_THAT(ask("/fwdhost/threads"), HasSubstr(R"("main":{"index":0,)"));
}

// The socket's thread keeps off the main loop's core.
TEST_F(Telemetry, LeavesTheMainCoreToTheMainLoop) {
    cpu_set_t allowed;
    sched_getaffinity(0, sizeof allowed, &allowed);
    if (CPU_COUNT(&allowed) < 2) GTEST_SKIP() << "one core only";
    unsigned main_core = 0;
    while (!CPU_ISSET(main_core, &allowed)) main_core++;
    start_host(fmt::format("cpu {{ main-core {} }}", main_core));
    const pid_t thread = telemetry_thread();
    ASSERT_NE(thread, 0);
    cpu_set_t cores;
    ASSERT_EQ(sched_getaffinity(thread, sizeof cores, &cores), 0);
    EXPECT_FALSE(CPU_ISSET(main_core, &cores));
    EXPECT_GT(CPU_COUNT(&cores), 0);
    EXPECT_THAT(ask("/fwdhost/threads"), HasSubstr(R"("main":{"index":0,)"));
}

// Every client is the socket's one thread's to serve: none brings a thread into the host, as each did
// under DPDK's listener, whose threads shared strtok()'s state and so could read a stack that was gone.
TEST_F(Telemetry, ServesEveryClientFromTheOneThread) {
    start_host("");
    ASSERT_NE(telemetry_thread(), 0);
    const auto threads = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/task"), {});
    };
    const auto before = threads();
    std::vector<std::unique_ptr<telemetry_client>> held;
    for (int n = 0; n < 8; n++) held.push_back(std::make_unique<telemetry_client>());
    for (const auto& client : held) ASSERT_THAT(client->greeting, HasSubstr("max_output_len"));
    EXPECT_LE(threads(), before) << "a thread came with each client";
    std::future<std::string> reply =
        std::async(std::launch::async, [&] { return held.back()->ask("/fwdhost/threads"); });
    while (reply.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) host_run_once();
    EXPECT_THAT(reply.get(), HasSubstr(R"("main":{"index":0,)"));
}

// Clients that connect and close as fast as they can, every third asking for the threads, while the main
// loop forwards: no client may take the host down or cost it a packet. FWD_TELEMETRY_STORM_SECONDS makes it
// longer (600 for the ten minutes of docs/robustness.md).
TEST_F(Telemetry, SurvivesAStormOfClientsWhileForwarding) {
    start_host("");
    const char* const asked = std::getenv("FWD_TELEMETRY_STORM_SECONDS");
    const auto length = std::chrono::duration<double>(asked ? std::atof(asked) : 2.0);
    const std::string path = std::string(rte_eal_get_runtime_dir()) + "/dpdk_telemetry.v2";
    std::atomic<bool> stop{false};
    std::atomic<u64> connects{0}, answers{0};
    std::vector<std::thread> clients;
    for (int thread = 0; thread < 4; thread++)
        clients.emplace_back([&] {
            for (u64 n = 0; !stop.load(std::memory_order_relaxed); n++) {
                const int socket = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
                sockaddr_un address{.sun_family = AF_UNIX};
                path.copy(address.sun_path, sizeof address.sun_path - 1);
                if (connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                    connects++;
                    char reply[16 << 10];
                    if (n % 3 == 0 && recv(socket, reply, sizeof reply, 0) > 0 &&
                        send(socket, "/fwdhost/threads", 16, MSG_NOSIGNAL) == 16 &&
                        recv(socket, reply, sizeof reply, 0) > 0)
                        answers++;
                }
                close(socket);
            }
        });

    u64 sent = 0, received = 0;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < length) {
        if (left->send(make_frame())) sent++;
        host_run_once();
        received += right->receive_all().size();
    }
    stop = true;
    for (std::thread& client : clients) client.join();
    for (int turn = 0; turn < 10; turn++, host_run_once()) received += right->receive_all().size();

    EXPECT_GT(connects.load(), 100u);
    EXPECT_GT(answers.load(), 10u);
    EXPECT_EQ(received, sent);
    EXPECT_THAT(ask("/fwdhost/threads"), HasSubstr(R"("main":{"index":0,)"));
    std::printf("%llu connections, %llu answers, %llu frames forwarded\n",
                (unsigned long long)connects.load(), (unsigned long long)answers.load(),
                (unsigned long long)received);
}

}  // namespace
}  // namespace fwd
