// fwdlogrotate: the agent log's rotator. It waits on the log's semaphore, and each time the log asks,
// copies it to dpa_logfile.1 and empties it in place (base/log_rotation.h).
#include <cerrno>
#include <csignal>
#include <cstring>

#include <CLI/CLI.hpp>
#include <fmt/core.h>

#include "base/files.h"
#include "base/log.h"
#include "base/log_rotation.h"

namespace {

using namespace fwd;

volatile std::sig_atomic_t stop_requested;

// Without SA_RESTART, so that the wait on the semaphore returns.
void stop_on_signals() {
    struct sigaction action {};
    action.sa_handler = [](int) { stop_requested = 1; };
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// The log asks as it passes the mark, and again while it stays above it, so one that is below it has been
// rotated since, or shrunk by another.
void rotate(unsigned keep) {
    const rotation_result result = rotate_log(dpa_log_path, keep, log_rotation_mark);
    for (const std::string& draft : result.drafts_removed)
        fmt::print("removed {}, left by a rotator that stopped\n", draft);
    const std::string log = rooted_path(dpa_log_path);
    if (!result.error.empty())
        fmt::print(stderr, "fwdlogrotate: {}\n", result.error);
    else if (result.bytes)
        fmt::print("rotated {}: {} bytes to {}.1\n", log, result.bytes, log);
}

}  // namespace

int main(int argc, char** argv) {
    std::string root = "/";
    unsigned keep = 5;
    CLI::App app(
        "Rotates fwdhost's agent log, /var/log/dpa_logfile, each time the log asks: copies it to "
        "dpa_logfile.1, the older copies moving up by one, and empties it in place.");
    app.set_version_flag("--version", "fwdlogrotate " FWD_VERSION);
    app.add_option("--root", root, "The host's root, as its unix section gives it")
        ->capture_default_str()
        ->check(CLI::ExistingDirectory.description(""))
        ->type_name("DIR");
    app.add_option("-k,--keep", keep, "How many old files to keep, 1 to 999; dpa_logfile.1 is the newest")
        ->capture_default_str()
        ->check(CLI::Range(1u, 999u).description(""))
        ->type_name("N");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error) ? 1 : 0;
    }

    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    stop_on_signals();
    set_file_root(root);
    std::string why, notice;
    sem_t* const asked = open_rotation_semaphore(&why, &notice);
    if (asked == SEM_FAILED) {
        fmt::print(stderr, "fwdlogrotate: {}\n", why);
        return 1;
    }
    if (!notice.empty()) fmt::print("{}\n", notice);
    fmt::print("waiting for {} to ask for a rotation\n", rooted_path(dpa_log_path));

    // A rotator that was stopped may have taken a request and not carried it out, or left a draft behind.
    rotate(keep);
    while (!stop_requested) {
        if (sem_wait(asked) == 0) {
            rotate(keep);
        } else if (errno != EINTR) {
            fmt::print(stderr, "fwdlogrotate: cannot wait on the semaphore ({})\n", std::strerror(errno));
            return 1;
        }
    }
}
