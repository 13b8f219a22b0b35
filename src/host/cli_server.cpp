// The command socket. No client, however slow, holds up the main loop.
#include <cstring>
#include <filesystem>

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

constexpr size_t MAX_CLIENTS = 32;
constexpr size_t MAX_REQUEST_BYTES = 64 << 10;

struct client {
    unique_fd socket;
    std::string request = {};
    std::string answer = {};  // never empty once the request is complete
    size_t sent = 0;
    bool overlong = false;  // whose request is dropped as it comes, up to its end
};

unique_fd listener;
std::vector<client> clients;

std::string answer_to(std::string_view request) {
    cli_output out;
    maybe_error error;
    if (request.starts_with(CLI_RUN))
        error = cli_run(request.substr(1), out);
    else if (request.starts_with(CLI_COMPLETE))
        for (const std::string& word : cli_complete(request.substr(1))) out.line("{}", word);
    else if (request.starts_with(CLI_PROMPT))
        out.text = cli_prompt();
    else
        error = "this socket is for fwdctl";
    std::erase(out.text, '\0');
    return std::move(out.text) + '\0' + (error && error->empty() ? "failed" : error.value_or(""));
}

// Returns whether there is more to do for this client.
bool serve(client& client) {
    if (client.answer.empty()) {
        char piece[4096];
        const ssize_t got = recv(client.socket.get(), piece, sizeof piece, 0);
        if (got <= 0) return got < 0 && errno == EAGAIN;
        client.request.append(piece, got);
        const size_t end = client.request.find('\n');
        if (end == std::string::npos) {
            if (client.request.size() < MAX_REQUEST_BYTES) return true;
            client.overlong = true;
            client.request.clear();
            return true;
        }
        client.answer =
            client.overlong
                ? '\0' + fmt::format("the command is too long: the host takes {} bytes", MAX_REQUEST_BYTES)
                : answer_to(std::string_view(client.request).substr(0, end));
    }
    const ssize_t put = send(client.socket.get(), &client.answer[client.sent],
                             client.answer.size() - client.sent, MSG_NOSIGNAL);
    if (put < 0) return errno == EAGAIN;
    client.sent += put;
    return client.sent < client.answer.size();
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
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    if (is_stale(address)) unlink(path.c_str());

    // The file takes the socket's mode as it is made, so it is never open to others.
    unique_fd socket = new_socket();
    if (!socket || fchmod(socket.get(), S_IRUSR | S_IWUSR) != 0 ||
        bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(socket.get(), MAX_CLIENTS) != 0)
        return refusal(errno);
    listener = std::move(socket);
    return {};
}

void serve_cli(int timeout_ms) {
    if (!listener && timeout_ms == 0) return;
    pollfd waits[MAX_CLIENTS + 1];
    size_t count = 0;
    for (const client& client : clients)
        waits[count++] = {client.socket.get(), short(client.answer.empty() ? POLLIN : POLLOUT), 0};
    waits[count] = {count < MAX_CLIENTS ? listener.get() : -1, POLLIN, 0};
    if (poll(waits, count + 1, timeout_ms) <= 0) return;

    for (size_t i = 0; i < count; i++)
        if (waits[i].revents && !serve(clients[i])) clients[i].socket = {};
    std::erase_if(clients, [](const client& client) { return !client.socket; });
    if (waits[count].revents)
        if (unique_fd socket{accept4(listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)})
            clients.push_back({std::move(socket)});
}

void close_cli_socket() {
    if (listener) unlink(settings().cli_socket.c_str());
    listener = {};
    clients.clear();
}

}  // namespace fwd
