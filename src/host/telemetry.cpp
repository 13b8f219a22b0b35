// The telemetry socket, served in DPDK's protocol by a thread of the host's own: DPDK's listener runs a
// thread for each client, and its threads parse their requests with strtok(), whose state they share, so
// that two clients at once could send one of them reading the other's freed stack. This thread waits for
// every client at once and never for one: it answers what needs nothing of the host itself (`/`, `/info`,
// `/help`), and leaves the rest for the main loop, which answers within a budget each turn.
#include "host/telemetry.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <rte_eal.h>
#include <rte_ethdev.h>
#include <rte_version.h>

#include <fmt/ranges.h>

#include "base/clock.h"
#include "base/files.h"
#include "host/detail/lasting.h"
#include "host/detail/lifecycle.h"
#include "host/detail/settings.h"

namespace fwd {

struct telemetry_dict::entry {
    std::string key;
    std::variant<u64, std::string, std::unique_ptr<object>> value;
};

struct telemetry_dict::object {
    std::vector<entry> entries;
    std::unordered_set<std::string> keys;
    std::unordered_map<std::string, u32> next_number;  // for a key taken already, the number to try next
};

// The bytes counted are those of the text that the entries make, or a little more.
struct telemetry_dict::answer {
    object root;
    size_t room, used = 0;
    bool full = false;
    size_t whole = 0;  // once full: the entries of the root that are complete
};

namespace {

using dict_answer = telemetry_dict::answer;
using dict_object = telemetry_dict::object;

using steady = std::chrono::steady_clock;

constexpr auto MAIN_LOOP_WAIT = std::chrono::seconds(1);
// The main loop starts no answer after this much of its turn went on answers.
constexpr double MAIN_LOOP_BUDGET_SECONDS = 200e-6;
// What DPDK's clients send and take.
constexpr size_t REQUEST_BYTES = 1024;
constexpr size_t PATH_BYTES = 56;
constexpr size_t LONGEST_TEXT = 127;
constexpr const char* SOCKET_NAME = "dpdk_telemetry.v2";

// What the main loop or the socket's thread answers: the value under the path, as JSON, or null.
using value_function = std::function<std::optional<std::string>(std::string_view params, size_t room)>;

struct endpoint {
    std::string path, help;
    value_function value;
    bool on_main_loop = true;
};

// Filled by static objects before the host starts; only read after that.
std::deque<endpoint>& endpoints() { return lasting<std::deque<endpoint>>(); }

const endpoint* find_endpoint(std::string_view path) {
    const auto found = std::ranges::find(endpoints(), path, &endpoint::path);
    return found == endpoints().end() ? nullptr : &*found;
}

// JSON

bool is_key_character(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '/';
}

// The length of a well-formed UTF-8 sequence at the start of `text`, or 0.
size_t utf8_length(std::string_view text) {
    const auto byte = [&](size_t n) { return n < text.size() ? u8(text[n]) : u8{0}; };
    const u8 lead = byte(0);
    const auto follows = [&](size_t n) { return (byte(n) & 0xC0) == 0x80; };
    if (lead >= 0xC2 && lead <= 0xDF) return follows(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const u8 second = byte(1);
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F)) return 0;  // overlong, surrogate
        return follows(1) && follows(2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const u8 second = byte(1);
        if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) return 0;  // overlong, too high
        return follows(1) && follows(2) && follows(3) ? 4 : 0;
    }
    return 0;
}

void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    for (size_t at = 0; at < text.size();) {
        const u8 c = u8(text[at]);
        if (c >= 0x80) {
            if (const size_t length = utf8_length(text.substr(at))) {
                out.append(text.substr(at, length));
                at += length;
            } else {
                out += "\\ufffd";
                at++;
            }
            continue;
        }
        if (c == '"' || c == '\\')
            out += '\\', out += char(c);
        else if (c < 0x20 || c == 0x7F)
            out += fmt::format("\\u{:04x}", c);
        else
            out += char(c);
        at++;
    }
    out += '"';
}

// What append_json_string writes of it.
size_t json_bytes(std::string_view text) {
    size_t bytes = 2;
    for (size_t at = 0; at < text.size();) {
        const u8 c = u8(text[at]);
        const size_t length = c >= 0x80 ? utf8_length(text.substr(at)) : 0;
        bytes += length ? length : c >= 0x80 || c < 0x20 || c == 0x7F ? 6 : c == '"' || c == '\\' ? 2 : 1;
        at += length ? length : 1;
    }
    return bytes;
}

void append_object(std::string& out, const dict_object& object, size_t count) {
    out += '{';
    for (size_t n = 0; n < count; n++) {
        const auto& [key, value] = object.entries[n];
        if (n) out += ',';
        append_json_string(out, key);
        out += ':';
        if (const u64* number = std::get_if<u64>(&value))
            out += std::to_string(*number);
        else if (const std::string* text = std::get_if<std::string>(&value))
            append_json_string(out, *text);
        else {
            const dict_object& inner = *std::get<std::unique_ptr<dict_object>>(value);
            append_object(out, inner, inner.entries.size());
            out += '}';
        }
    }
}

// The answer's text of a dictionary, which says so if it was cut.
std::string dict_text(const dict_answer& answer) {
    std::string out;
    out.reserve(answer.used + 64);
    const size_t count = answer.full ? answer.whole : answer.root.entries.size();
    append_object(out, answer.root, count);
    if (answer.full) {
        out += count ? "," : "";
        append_json_string(out, TELEMETRY_CUT_KEY);
        out += ':' + std::to_string(count);
    }
    out += '}';
    return out;
}

// The part of an answer that its path and the cut's mark leave.
size_t room_for_value(std::string_view path) {
    const size_t around = json_bytes(path) + 3 + TELEMETRY_CUT_KEY.size() + 2 + 24;
    return TELEMETRY_ANSWER_BYTES - std::min(around, TELEMETRY_ANSWER_BYTES);
}

std::string answer_text(std::string_view path, const std::optional<std::string>& value) {
    std::string out = "{";
    append_json_string(out, path);
    out += ':' + value.value_or("null") + '}';
    return out;
}

// A JSON list of the names from the `from`th on, as many as fit.
std::string names_page(const std::vector<std::string>& names, size_t from, size_t room) {
    std::string out = "[";
    for (size_t n = from; n < names.size(); n++) {
        std::string name;
        append_json_string(name, names[n].substr(0, LONGEST_TEXT));
        if (out.size() + name.size() + 2 > room) break;
        if (n > from) out += ',';
        out += name;
    }
    return out + ']';
}

std::optional<size_t> number(std::string_view text) {
    size_t value = 0;
    if (text.empty() || text.size() > 9) return std::nullopt;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + size_t(c - '0');
    }
    return value;
}

std::optional<std::string> dict_value(const telemetry_function& function, std::string_view params,
                                      size_t room) {
    dict_answer answer{.room = room};
    answer.root.keys.emplace(TELEMETRY_CUT_KEY);
    telemetry_dict out(&answer.root, &answer);
    if (const maybe_error error = function(out, params)) {
        dict_answer refusal{.room = room};
        telemetry_dict(&refusal.root, &refusal).add("error", *error);
        return dict_text(refusal);
    }
    return dict_text(answer);
}

std::string error_value(std::string_view text) {
    std::string out = "{\"error\":";
    append_json_string(out, text.substr(0, LONGEST_TEXT));
    return out + '}';
}

void add_endpoint(endpoint offered) {
    if (!find_endpoint(offered.path)) endpoints().push_back(std::move(offered));
}

// DPDK's own

std::optional<std::string> info_value(std::string_view, size_t) {
    return fmt::format(R"({{"version":"{}","pid":{},"max_output_len":{}}})", rte_version(), getpid(),
                       TELEMETRY_ANSWER_BYTES);
}

std::optional<std::string> ethdev_list(std::string_view, size_t room) {
    std::string out = "[";
    u16 port = 0;
    RTE_ETH_FOREACH_DEV(port) {
        const std::string id = std::to_string(port);
        if (out.size() + id.size() + 2 > room) break;
        out += (out.size() > 1 ? "," : "") + id;
    }
    return out + ']';
}

std::optional<std::string> ethdev_stats(std::string_view params, size_t) {
    const std::optional<size_t> port = number(params);
    rte_eth_stats stats;
    if (!port || *port >= RTE_MAX_ETHPORTS || !rte_eth_dev_is_valid_port(u16(*port)) ||
        rte_eth_stats_get(u16(*port), &stats) != 0)
        return std::nullopt;
    std::string out = fmt::format(
        R"({{"ipackets":{},"opackets":{},"ibytes":{},"obytes":{},"imissed":{},"ierrors":{},"oerrors":{},)"
        R"("rx_nombuf":{})",
        stats.ipackets, stats.opackets, stats.ibytes, stats.obytes, stats.imissed, stats.ierrors,
        stats.oerrors, stats.rx_nombuf);
    const auto queues = [&](std::string_view name, const u64(&counts)[RTE_ETHDEV_QUEUE_STAT_CNTRS]) {
        out += fmt::format(R"(,"{}":[{}])", name, fmt::join(counts, ","));
    };
    queues("q_ipackets", stats.q_ipackets);
    queues("q_opackets", stats.q_opackets);
    queues("q_ibytes", stats.q_ibytes);
    queues("q_obytes", stats.q_obytes);
    queues("q_errors", stats.q_errors);
    return out + '}';
}

std::optional<std::string> list_value(std::string_view, size_t room) {
    std::vector<std::string> paths;
    for (const endpoint& offered : endpoints()) paths.push_back(offered.path);
    std::ranges::sort(paths);
    return names_page(paths, 0, room);
}

std::optional<std::string> help_value(std::string_view params, size_t) {
    const endpoint* const asked = find_endpoint(params.empty() ? "/help" : params);
    if (!asked) return std::nullopt;
    std::string out;
    if (!params.empty()) {
        out = "{";
        append_json_string(out, asked->path);
        out += ':';
    }
    append_json_string(out, asked->help);
    return params.empty() ? out : out + '}';
}

const bool dpdk_endpoints = [] {
    add_endpoint({"/", "Returns list of available commands, Takes no parameters", list_value, false});
    add_endpoint({"/info", "Returns DPDK Telemetry information. Takes no parameters", info_value, false});
    add_endpoint({"/help", "Returns help text for a command. Parameters: string command", help_value, false});
    add_endpoint({"/ethdev/list", "Returns list of available ethdev ports. Takes no parameters", ethdev_list});
    add_endpoint({"/ethdev/stats", "Returns the common stats for a port. Parameters: int port_id", ethdev_stats});
    return true;
}();

// The clients and the main loop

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
    double last_question;      // on the host's clock
    bool asked_anything = false;
    std::shared_ptr<request> pending = {};
    steady::time_point pending_since = {};  // the main loop's wait is real time, even where a test holds the clock
    std::string unsent = {};   // an answer that the socket had no room for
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
    const endpoint* const asked = path.size() < PATH_BYTES ? find_endpoint(path) : nullptr;
    if (asked && asked->on_main_loop) return post(client, *asked, params), true;
    const std::string_view shown = path.substr(0, PATH_BYTES);
    return send_text(client, answer_text(shown, asked ? asked->value(params, room_for_value(shown))
                                                      : std::nullopt));
}

// Answers what the main loop answered, and gives up on what it did not take in time.
bool collect_answer(client& client, double now) {
    desk& desk = the_desk();
    std::string text;
    {
        const std::lock_guard lock(desk.lock);
        if (client.pending->state == request::waiting && steady::now() - client.pending_since >= MAIN_LOOP_WAIT)
            std::erase(desk.waiting, client.pending);
        else if (client.pending->state != request::answered)
            return true;
        text = client.pending->state == request::answered
                   ? std::move(client.pending->answer)
                   : answer_text(client.pending->asked.path, std::nullopt);
    }
    client.pending.reset();
    client.last_question = now;
    return send_text(client, std::move(text));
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
        const std::optional<std::string> greeting = info_value("", 0);
        if (send_text(greeted, *greeting)) server.clients.push_back(std::move(greeted));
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
            if (stays && client.pending) stays = collect_answer(client, now);
            if (stays && (events & (POLLIN | POLLHUP)) && client.unsent.empty() && !client.pending)
                stays = take_question(client);
            if (stays && !client.pending && now - client.last_question > TELEMETRY_IDLE_SECONDS) stays = false;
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
    if (!socket || bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(socket.get(), int(TELEMETRY_CLIENTS)) != 0)
        return errno;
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

telemetry_endpoint::telemetry_endpoint(std::string_view path, std::string_view help,
                                       telemetry_function function, telemetry_names names) {
    if (!names) {
        add_endpoint({std::string(path), std::string(help),
                      [path = std::string(path), function](std::string_view params, size_t room) {
                          if (!params.empty())
                              return std::optional(error_value(fmt::format("{} takes no parameter", path)));
                          return dict_value(function, params, room);
                      }});
        return;
    }
    add_endpoint({std::string(path), std::string(help), [function](std::string_view params, size_t room) {
                      return dict_value(function, params, room);
                  }});
    add_endpoint({fmt::format("{}/list", path),
                  fmt::format("The names that {} takes, as a list; with a number N, from the Nth on", path),
                  [names](std::string_view params, size_t room) -> std::optional<std::string> {
                      const std::optional<size_t> from = params.empty() ? 0 : number(params);
                      if (!from) return error_value("the parameter is the number of the first name to give");
                      return names_page(names(), *from, room);
                  }});
}

std::string telemetry_key(std::string_view name) {
    std::string key(name.substr(0, LONGEST_TEXT));
    std::ranges::replace_if(
        key, [](char c) { return !is_key_character(c); }, '_');
    return key.empty() ? "_" : key;
}

std::string telemetry_json_string(std::string_view text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

bool telemetry_dict::full() const { return !answer_ || answer_->full; }

// Once something does not fit, nothing more is taken: what was begun stays out whole.
bool telemetry_dict::has_room(size_t bytes) {
    if (full()) return false;
    if (answer_->used + bytes <= answer_->room) {
        answer_->used += bytes;
        return true;
    }
    answer_->full = true;
    answer_->whole = answer_->root.entries.size() - (object_ == &answer_->root ? 0 : 1);
    return false;
}

// A key that the object has already is given a number: the next one that it has not.
std::string key_for(telemetry_dict::object& object, std::string_view name) {
    std::string key = telemetry_key(name);
    if (object.keys.insert(key).second) return key;
    u32& next = object.next_number.try_emplace(key, 2).first->second;
    const std::string stem = telemetry_key(name.substr(0, LONGEST_TEXT - 11));
    for (;; next++)
        if (std::string numbered = fmt::format("{}_{}", stem, next); object.keys.insert(numbered).second)
            return next++, numbered;
}

void telemetry_dict::add(std::string_view key, u64 value) {
    if (!has_room(json_bytes(key.substr(0, LONGEST_TEXT)) + 2 + fmt::formatted_size("{}", value))) return;
    object_->entries.push_back({key_for(*object_, key), value});
}

void telemetry_dict::add(std::string_view key, std::string_view value) {
    value = value.substr(0, LONGEST_TEXT);
    if (!has_room(json_bytes(key.substr(0, LONGEST_TEXT)) + json_bytes(value) + 2)) return;
    object_->entries.push_back({key_for(*object_, key), std::string(value)});
}

telemetry_dict telemetry_dict::dict(std::string_view key) {
    if (!has_room(json_bytes(key.substr(0, LONGEST_TEXT)) + 4)) return {};
    auto inner = std::make_unique<object>();
    object* const place = inner.get();
    object_->entries.push_back({key_for(*object_, key), std::move(inner)});
    return telemetry_dict(place, answer_);
}

telemetry_cost telemetry_main_loop_cost() { return lasting<telemetry_cost>(); }

void open_telemetry() {
    server& server = the_server();
    if (std::ranges::count(settings().eal_arguments, "--no-telemetry")) return;
    if (const maybe_error error = listen_in(server, rte_eal_get_runtime_dir()))
        return host_warning("telemetry", *error);
    the_desk().answered = unique_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    server.stop = unique_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    server.thread = std::thread([&server] {
        pthread_setname_np(pthread_self(), "telemetry");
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
        std::string text = answer_text(path, asked->asked.value(asked->params, room_for_value(path)));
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
    if (answered) [[maybe_unused]] const ssize_t ignored = write(desk.answered.get(), &one, sizeof one);
}

}  // namespace fwd
