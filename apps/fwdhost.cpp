// fwdhost: the packet-graph host as a program.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <CLI/CLI.hpp>

#include "base/files.h"
#include "host/host.h"
#include "host/startup.h"

namespace {

using namespace fwd;

constexpr std::string_view plugin_folder = "lib/fwdhost/plugins";

// The shared objects of ../lib/fwdhost/plugins beside the program's folder, which holds nothing else.
std::vector<std::string> installed_plugins() {
    // An error leaves the list short or empty; a missing folder, for one, gives no entries.
    std::error_code ignored;
    // The first parent is the program's folder and the second the one above: /opt/fwd/bin/fwdhost
    // gives /opt/fwd.
    const auto folder = std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path().parent_path();
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder / plugin_folder, ignored))
        if (entry.path().extension() == ".so") files.push_back(entry.path());
    // A directory is listed in no set order; sorting gives the same list at each start.
    std::ranges::sort(files);
    return files;
}

// Without SA_RESTART, so that a call that blocks the main thread returns. A second signal kills.
void stop_on_signals() {
    struct sigaction action {};
    action.sa_handler = [](int) { vlib_main_loop_exit(0); };
    // The reset is for each signal apart: a second SIGINT kills, but a SIGTERM after one SIGINT
    // still runs the handler.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A write to a peer that has closed then fails with EPIPE and does not end the host.
    signal(SIGPIPE, SIG_IGN);
}

// Tells a service manager that waits for it (systemd's Type=notify) that the host is up: the datagram
// "READY=1" to the socket that $NOTIFY_SOCKET names, a path or, after '@', an abstract name.
void notify_ready() {
    const char* const name = std::getenv("NOTIFY_SOCKET");
    if (!name || !*name) return;
    const std::string_view path = name;
    sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
    // A name that fills the whole array is refused too, which leaves a zero byte after the longest
    // one accepted.
    if (path.size() >= sizeof address.sun_path)
        return host_warning("fwdhost", fmt::format("NOTIFY_SOCKET is longer than a socket's name: {}", path));
    path.copy(address.sun_path, path.size());
    // A leading zero byte is how Linux marks an abstract name.
    if (path.starts_with('@')) address.sun_path[0] = '\0';
    // Every byte within the length counts in an abstract name, so the zeros that fill the array
    // must stay out: "@fwd" gives 2 + 4 = 6.
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + path.size());
    constexpr std::string_view ready = "READY=1";
    const unique_fd socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    // A failure here is only a warning, and the host runs on.
    if (!socket || sendto(socket.get(), ready.data(), ready.size(), MSG_NOSIGNAL,
                          reinterpret_cast<const sockaddr*>(&address), length) != ssize_t(ready.size()))
        host_warning("fwdhost", fmt::format("cannot tell the service manager at {} that it is up ({})", path,
                                            std::strerror(errno)));
}

// The file's text must be in options.config before host_start is given the options; if it cannot
// be read, host_start is not called.
maybe_error start(host_options& options) {
    const auto text = read_file(options.config_name);
    if (!text)
        return failure("cannot read {} ({}); give the start-up file with -c", options.config_name,
                       std::strerror(errno));
    options.config = *text;
    return host_start(options);
}

}  // namespace

int main(int argc, char** argv) {
    host_options options;
    CLI::App app(
        "Runs a packet graph on DPDK ports, with the plug-ins in ../lib/fwdhost/plugins beside this "
        "program.");
    app.set_version_flag("--version", "fwdhost " FWD_VERSION);
    app.add_option("-c,--config", options.config_name, "The start-up file")->required()->type_name("FILE");
    app.add_option("--plugin", options.plugins, "Load this plug-in instead of those")->type_name("FILE");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error) ? 1 : 0;
    }
    // A single --plugin replaces the whole installed set and does not add to it.
    if (options.plugins.empty()) options.plugins = installed_plugins();

    // Each line goes out as it ends, even when the output is a pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Set before the start, so that a signal during start-up meets the handler too.
    stop_on_signals();
    const maybe_error error = start(options);
    if (error)
        host_warning("fwdhost", *error);
    else
        notify_ready();
    // After a failed start the main loop is not entered, but host_stop() still runs and the status
    // is 1.
    const int status = error ? 1 : host_run();
    host_stop();
    return status;
}
