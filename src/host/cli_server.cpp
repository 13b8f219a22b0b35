// The command socket. No client, however slow, holds up the main loop: requests and answers move
// without blocking, a long answer is made in pieces as its reader takes them, and a client that makes
// no progress is let go after a while.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <utility>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "base/files.h"
#include "host/cli.h"
#include "host/cli_protocol.h"
#include "host/detail/lifecycle.h"
#include "host/detail/settings.h"

namespace fwd {

namespace {

using steady = std::chrono::steady_clock;

constexpr size_t MAX_CLIENTS = 32;
constexpr size_t MAX_REQUEST_BYTES = 64 << 10;
// Making pieces of long answers takes at most this much of one pass of the main loop, beyond the first.
constexpr auto PIECES_BUDGET = std::chrono::microseconds(500);

struct client {
    unique_fd socket;
    steady::time_point last_progress = steady::now();  // a byte taken in or sent out
    std::string request = {};
    bool overlong = false;   // whose request is dropped as it comes, up to its end
    bool answering = false;  // the request is complete
    bool ended = false;      // the NUL and the error are in the answer
    cli_output answer = {};
    size_t sent = 0;

    size_t unsent() const { return answer.text.size() - sent; }
    // A reader that takes what it is sent is given more; one that does not holds a piece or two.
    bool wants_a_piece() const { return answering && !ended && unsent() < cli_output::piece_bytes; }
};

unique_fd listener;
std::vector<client> clients;

void begin_answer(client& client, std::string_view request) {
    cli_output& out = client.answer;
    out.piecewise = true;
    maybe_error error;
    if (request.starts_with(CLI_RUN))
        error = cli_run(request.substr(1), out);
    else if (request.starts_with(CLI_COMPLETE))
        for (const std::string& word : cli_complete(request.substr(1))) out.line("{}", word);
    else if (request.starts_with(CLI_PROMPT))
        out.text = cli_prompt();
    else
        error = "this socket is for fwdctl";
    client.answering = true;
    if (error) out.drop_pieces();
    std::erase(out.text, '\0');
    if (out.has_more()) return;
    out.text += '\0' + (error && error->empty() ? "failed" : error.value_or(""));
    client.ended = true;
}

// The part already sent goes, so that what is held stays about a piece.
void make_piece(client& client) {
    cli_output& out = client.answer;
    out.text.erase(0, std::exchange(client.sent, 0));
    const size_t start = out.text.size();
    out.next_piece();
    out.text.erase(std::remove(out.text.begin() + ptrdiff_t(start), out.text.end(), '\0'), out.text.end());
    if (out.has_more()) return;
    out.text += '\0';
    client.ended = true;
}

// Returns whether there is more to do for this client.
bool take_request(client& client) {
    char piece[4096];
    const ssize_t got = recv(client.socket.get(), piece, sizeof piece, 0);
    if (got <= 0) return got < 0 && errno == EAGAIN;
    client.last_progress = steady::now();
    client.request.append(piece, got);
    const size_t end = client.request.find('\n');
    if (end == std::string::npos) {
        if (client.request.size() >= MAX_REQUEST_BYTES) client.overlong = true, client.request.clear();
        return true;
    }
    if (client.overlong) {
        client.answer.text =
            '\0' + fmt::format("the command is too long: the host takes {} bytes", MAX_REQUEST_BYTES);
        client.answering = client.ended = true;
    } else {
        begin_answer(client, std::string_view(client.request).substr(0, end));
    }
    client.request = {};
    return true;
}

bool send_answer(client& client) {
    if (!client.unsent()) return !client.ended;
    const ssize_t put =
        send(client.socket.get(), &client.answer.text[client.sent], client.unsent(), MSG_NOSIGNAL);
    if (put < 0) return errno == EAGAIN;
    client.sent += put;
    client.last_progress = steady::now();
    return client.unsent() || !client.ended;
}

// A peer that has gone is found when it is read from or written to.
bool serve(client& client) {
    if (!client.answering && !take_request(client)) return false;
    return !client.answering || send_answer(client);
}

// Each client that has room is given a piece in turn, until the budget is spent: the first at once.
void make_pieces(steady::time_point start) {
    for (bool made = true; made && steady::now() - start < PIECES_BUDGET;) {
        made = false;
        for (client& client : clients)
            if (client.socket && client.wants_a_piece()) {
                make_piece(client);
                if (!send_answer(client)) client.socket = {};
                made = true;
            }
    }
}

// A client that neither sends nor takes anything for this long is let go: one that sends half a command
// or nothing, or does not read its answer.
bool idle(const client& client, steady::time_point now) {
    return now - client.last_progress > cli_idle_limit;
}

void accept_clients(steady::time_point now) {
    for (size_t taken = 0; taken < MAX_CLIENTS; taken++) {
        unique_fd socket{accept4(listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)};
        if (!socket) return;
        // When all places are taken, the one that has waited longest makes room: one that has not asked
        // anything yet, while there is such a one, so that a burst of connections cuts off no answer.
        if (clients.size() == MAX_CLIENTS)
            clients.erase(std::ranges::min_element(clients, {}, [](const client& client) {
                return std::pair(client.answering, client.last_progress);
            }));
        clients.push_back({.socket = std::move(socket), .last_progress = now});
    }
}

unique_fd new_socket() { return unique_fd(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)); }

// Left behind by a host that was killed.
bool is_stale(const sockaddr_un& address) {
    std::error_code ignored;
    return std::filesystem::is_socket(address.sun_path, ignored) &&
           connect(new_socket().get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
           errno == ECONNREFUSED;
}

}  // namespace

std::chrono::milliseconds cli_idle_limit{10'000};

maybe_error open_cli_socket() {
    const std::string& path = settings().cli_socket;
    if (path.empty()) return {};
    const auto refusal = [&](int error) {
        return failure("{}: cannot listen on {} ({}); {}choose another path", settings().cli_socket_place,
                       path, std::strerror(error),
                       error == EADDRINUSE ? "stop the host that uses it, or " : "");
    };
    sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
    if (path.size() >= sizeof address.sun_path) return refusal(ENAMETOOLONG);
    path.copy(address.sun_path, path.size());

    std::error_code ignored;  // binding reports it
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    const bool made_folder = !folder.empty() && std::filesystem::create_directories(folder, ignored);
    if (is_stale(address)) unlink(path.c_str());

    // The file takes the socket's mode as it is made, so it is never open to others; the group's, where
    // there is one, it gets before anyone may connect.
    unique_fd socket = new_socket();
    if (!socket || fchmod(socket.get(), S_IRUSR | S_IWUSR) != 0 ||
        bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return refusal(errno);
    if (auto error = made_folder ? open_to_group(path, {folder}) : open_to_group(path, {})) {
        unlink(path.c_str());
        return failure("{}: {}", settings().cli_socket_place, *error);
    }
    if (listen(socket.get(), MAX_CLIENTS) != 0) return refusal(errno);
    listener = std::move(socket);
    return {};
}

void serve_cli(int timeout_ms) {
    if (!listener && timeout_ms == 0) return;
    const steady::time_point start = steady::now();
    make_pieces(start);
    std::erase_if(clients, [&](const client& client) { return !client.socket || idle(client, start); });

    pollfd waits[MAX_CLIENTS + 1];
    size_t count = 0;
    bool busy = false;
    for (const client& client : clients) {
        const short events = client.answering ? (client.unsent() ? POLLOUT : 0) : POLLIN;
        waits[count++] = {client.socket.get(), events, 0};
        busy |= client.wants_a_piece();
    }
    waits[count] = {listener.get(), POLLIN, 0};
    if (poll(waits, count + 1, busy ? 0 : timeout_ms) <= 0) return;

    for (size_t i = 0; i < count; i++)
        if (waits[i].revents && !serve(clients[i])) clients[i].socket = {};
    std::erase_if(clients, [](const client& client) { return !client.socket; });
    if (waits[count].revents) accept_clients(steady::now());
}

void close_cli_socket() {
    if (listener) unlink(settings().cli_socket.c_str());
    listener = {};
    clients.clear();
}

}  // namespace fwd
