// The telemetry socket, served in DPDK's protocol by a thread of the host's own. DPDK's listener runs a
// thread for each client, and its threads parse their requests with strtok(), whose state they share, so
// that two clients at once could send one of them reading the other's freed stack. This thread waits for
// every client at once and never for one: it answers what needs nothing of the host itself (`/`, `/info`,
// `/help`), and leaves the rest for the main loop, which answers within a budget each turn.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <rte_eal.h>

#include "base/clock.h"
#include "base/files.h"
#include "host/detail/lasting.h"
#include "host/detail/lifecycle.h"
#include "host/detail/settings.h"
#include "host/detail/telemetry.h"
#include "host/telemetry.h"

namespace fwd {

namespace {

using steady = std::chrono::steady_clock;
using endpoint = telemetry_path;

constexpr auto MAIN_LOOP_WAIT = std::chrono::seconds(1);
// The main loop starts no answer after this much of its turn went on answers.
constexpr double MAIN_LOOP_BUDGET_SECONDS = 200e-6;
// What DPDK's clients send and take.
constexpr size_t REQUEST_BYTES = 1024;
constexpr size_t PATH_BYTES = 56;
constexpr const char* SOCKET_NAME = "dpdk_telemetry.v2";

// A question for the main loop, held by the client and by the desk while it waits.
struct request {
    const endpoint& asked;
    std::string params;
    std::string answer = {};
    enum { waiting, running, answered } state = waiting;
};

// Where the socket's thread leaves questions for the main loop, and the main loop their answers.
struct desk {
    std::mutex lock;
    std::vector<std::shared_ptr<request>> waiting;
    std::atomic<bool> any_waiting{false};
    unique_fd answered;  // an eventfd that wakes the socket's thread
};

struct client {
    unique_fd socket;
    double last_question;  // on the host's clock
    bool asked_anything = false;
    std::shared_ptr<request> pending = {};
    steady::time_point pending_since =
        {};                   // the main loop's wait is real time, even where a test holds the clock
    std::string unsent = {};  // an answer that the socket had no room for
};

struct server {
    unique_fd listener;
    unique_fd stop;  // an eventfd
    std::string path;
    std::thread thread;
    std::vector<client> clients;
};

desk& the_desk() { return lasting<desk>(); }
server& the_server() { return lasting<server>(); }

// False once the client has gone.
bool send_text(client& client, std::string text) {
    if (!client.unsent.empty()) return true;  // one answer at a time; it asks no more meanwhile
    const ssize_t put = send(client.socket.get(), text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (put >= 0) return true;
    if (errno != EAGAIN) return false;
    client.unsent = std::move(text);
    return true;
}

bool flush(client& client) {
    if (client.unsent.empty()) return true;
    const ssize_t put =
        send(client.socket.get(), client.unsent.data(), client.unsent.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (put >= 0) client.unsent.clear();
    return put >= 0 || errno == EAGAIN;
}

void post(client& client, const endpoint& asked, std::string_view params) {
    client.pending = std::make_shared<request>(asked, std::string(params));
    client.pending_since = steady::now();
    desk& desk = the_desk();
    const std::lock_guard lock(desk.lock);
    desk.waiting.push_back(client.pending);
    desk.any_waiting.store(true, std::memory_order_release);
}

// As DPDK parses it: the path up to the first comma, and what follows it.
bool take_question(client& client) {
    char text[REQUEST_BYTES];
    const ssize_t got = recv(client.socket.get(), text, sizeof text, MSG_DONTWAIT);
    if (got <= 0) return got < 0 && errno == EAGAIN;
    client.last_question = clock_seconds();
    client.asked_anything = true;
    const std::string_view question(text, size_t(got));
    const size_t comma = question.find(',');
    const std::string_view path = question.substr(0, comma);
    const std::string_view params = comma == question.npos ? "" : question.substr(comma + 1);
    const endpoint* const asked = path.size() < PATH_BYTES ? find_telemetry_path(path) : nullptr;
    if (asked && asked->on_main_loop) return post(client, *asked, params), true;
    const std::string_view shown = path.substr(0, PATH_BYTES);
    return send_text(
        client, telemetry_answer(shown, asked ? asked->value(params, telemetry_room(shown)) : std::nullopt));
}

// Answers what the main loop answered, and gives up on what it did not take in time.
bool collect_answer(client& client, double now) {
    desk& desk = the_desk();
    std::string text;
    {
        const std::lock_guard lock(desk.lock);
        if (client.pending->state == request::waiting &&
            steady::now() - client.pending_since >= MAIN_LOOP_WAIT)
            std::erase(desk.waiting, client.pending);
        else if (client.pending->state != request::answered)
            return true;
        text = client.pending->state == request::answered
                   ? std::move(client.pending->answer)
                   : telemetry_answer(client.pending->asked.path, std::nullopt);
    }
    client.pending.reset();
    client.last_question = now;
    return send_text(client, std::move(text));
}

void withdraw(client& client) {
    desk& desk = the_desk();
    const std::lock_guard lock(desk.lock);
    std::erase(desk.waiting, client.pending);
    desk.any_waiting.store(!desk.waiting.empty(), std::memory_order_relaxed);
    client.pending.reset();
}

void accept_clients(server& server) {
    for (size_t taken = 0; taken < TELEMETRY_CLIENTS; taken++) {
        unique_fd socket{accept4(server.listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)};
        if (!socket) return;
        // When all places are taken, the one that has waited longest makes room: one that has not asked
        // anything yet while there is one, and never one whose answer is being made.
        if (server.clients.size() >= TELEMETRY_CLIENTS) {
            const auto longest = std::ranges::min_element(server.clients, {}, [](const client& client) {
                return std::pair(client.asked_anything || client.pending, client.last_question);
            });
            if (longest->pending) continue;  // the newcomer goes
            server.clients.erase(longest);
        }
        client greeted{.socket = std::move(socket), .last_question = clock_seconds()};
        if (send_text(greeted, telemetry_greeting())) server.clients.push_back(std::move(greeted));
    }
}

void serve_clients(server& server) {
    for (;;) {
        std::vector<pollfd> waits{{server.stop.get(), POLLIN, 0},
                                  {the_desk().answered.get(), POLLIN, 0},
                                  {server.listener.get(), POLLIN, 0}};
        for (const client& client : server.clients) {
            const short events = !client.unsent.empty() ? POLLOUT : client.pending ? 0 : POLLIN;
            waits.push_back({client.socket.get(), events, 0});
        }
        // Woken by the main loop's answers; the clock is looked at every tenth of a second, since a test
        // may move it.
        poll(waits.data(), waits.size(), 100);
        if (waits[0].revents) return;
        if (waits[1].revents) {
            u64 count;
            [[maybe_unused]] const ssize_t ignored = read(the_desk().answered.get(), &count, sizeof count);
        }
        const double now = clock_seconds();
        for (size_t n = 0; n < server.clients.size(); n++) {
            client& client = server.clients[n];
            const short events = waits[n + 3].revents;
            bool stays = !(events & (POLLERR | POLLNVAL)) && flush(client);
            // Gone while its answer waits: the main loop need not make it, nor this thread poll for it.
            if (stays && client.pending && (events & POLLHUP)) stays = (withdraw(client), false);
            if (stays && client.pending) stays = collect_answer(client, now);
            if (stays && (events & (POLLIN | POLLHUP)) && client.unsent.empty() && !client.pending)
                stays = take_question(client);
            if (stays && !client.pending && now - client.last_question > TELEMETRY_IDLE_SECONDS)
                stays = false;
            if (!stays) client.socket = {};
        }
        std::erase_if(server.clients, [](const client& client) { return !client.socket; });
        if (waits[2].revents) accept_clients(server);
    }
}

// Left behind by a host that was killed.
bool is_stale(const sockaddr_un& address) {
    std::error_code ignored;
    if (!std::filesystem::is_socket(address.sun_path, ignored)) return false;
    const unique_fd probe{socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0)};
    return connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
           errno == ECONNREFUSED;
}

// 0, or why the socket could not listen there.
int listen_on(server& server, const std::string& path) {
    sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
    if (path.size() >= sizeof address.sun_path) return ENAMETOOLONG;
    path.copy(address.sun_path, path.size());
    if (is_stale(address)) unlink(path.c_str());
    unique_fd socket{::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)};
    if (!socket || bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return errno;
    // The unix section's group may connect from the first client on.
    if (open_runtime_socket_to_group(path)) {
        const int error = errno ? errno : EPERM;
        unlink(path.c_str());
        return error;
    }
    if (listen(socket.get(), int(TELEMETRY_CLIENTS)) != 0) return errno;
    server.listener = std::move(socket);
    server.path = path;
    return 0;
}

// As DPDK names them: a host that finds the socket taken by another that runs takes the first of
// `dpdk_telemetry.v2:1`, `:2` and so on that is free.
maybe_error listen_in(server& server, const std::string& folder) {
    const std::string first = fmt::format("{}/{}", folder, SOCKET_NAME);
    for (int number = 0; number < 100; number++) {
        const std::string path = number ? fmt::format("{}:{}", first, number) : first;
        if (const int error = listen_on(server, path); error != EADDRINUSE)
            return error ? failure("cannot listen on {}: {}", path, std::strerror(error)) : maybe_error{};
    }
    return failure("cannot listen on {}: the first hundred names are taken", first);
}

}  // namespace

void open_telemetry() {
    server& server = the_server();
    if (std::ranges::count(settings().eal_arguments, "--no-telemetry")) return;
    if (const maybe_error error = listen_in(server, rte_eal_get_runtime_dir()))
        return host_warning("telemetry", *error);
    the_desk().answered = unique_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    server.stop = unique_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    server.thread = std::thread([&server] {
        place_service_thread();  // else it would share the main loop's core, which it inherits
        pthread_setname_np(pthread_self(), "telemetry");  // once placed, for whoever looks for it
        serve_clients(server);
    });
}

void close_telemetry() {
    server& server = the_server();
    if (!server.thread.joinable()) return;
    const u64 one = 1;
    [[maybe_unused]] const ssize_t ignored = write(server.stop.get(), &one, sizeof one);
    server.thread.join();
    server.clients.clear();
    server.listener = {};
    unlink(server.path.c_str());
    const std::lock_guard lock(the_desk().lock);
    the_desk().waiting.clear();
}

void serve_telemetry() {
    desk& desk = the_desk();
    if (!desk.any_waiting.load(std::memory_order_acquire)) return;
    const u64 start = __builtin_ia32_rdtsc();
    const u64 budget = u64(MAIN_LOOP_BUDGET_SECONDS * double(clock_hz()));
    u64 answered = 0;
    for (u64 spent = 0; spent < budget; spent = __builtin_ia32_rdtsc() - start) {
        std::shared_ptr<request> asked;
        {
            const std::lock_guard lock(desk.lock);
            if (desk.waiting.empty()) break;
            asked = desk.waiting.front();
            desk.waiting.erase(desk.waiting.begin());
            desk.any_waiting.store(!desk.waiting.empty(), std::memory_order_relaxed);
            asked->state = request::running;
        }
        const std::string_view path = asked->asked.path;
        std::string text = telemetry_answer(path, asked->asked.value(asked->params, telemetry_room(path)));
        {
            const std::lock_guard lock(desk.lock);
            asked->answer = std::move(text);
            asked->state = request::answered;
        }
        answered++;
    }
    telemetry_cost& cost = lasting<telemetry_cost>();
    cost.answers += answered;
    cost.ticks += __builtin_ia32_rdtsc() - start;
    const u64 one = 1;
    if (answered) [[maybe_unused]]
        const ssize_t ignored = write(desk.answered.get(), &one, sizeof one);
}

}  // namespace fwd
