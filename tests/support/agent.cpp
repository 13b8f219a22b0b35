/*
 * Sets up and tears down a forwarding host inside the test process, in a directory named after the
 * process number. The constructor holds the clock and moves into that directory. start() brings
 * the host up with the control plane's port among its keys and only then connects, and the
 * destructor stops the host before it deletes the files.
 */
#include "support/agent.h"

#include <filesystem>
#include <fstream>

#include "base/clock.h"
#include "base/log.h"
#include "host/cli.h"

namespace fwd {

Agent::Agent(const std::string& address, const std::string& node_address)
    : hostname(address),
      cp({.address = address, .node_address = node_address, .pump = host_run_once}),
      root(fmt::format("{}fwd-test-{}", testing::TempDir(), getpid())) {
    hold_clock(2'000'000'000);
    std::filesystem::create_directories(root);
    std::filesystem::current_path(root);
    set_file_root(root);
}

Agent::~Agent() {
    host_stop();
    std::filesystem::remove_all(root);
}

maybe_error Agent::start_host(std::string_view agent_keys, host_options options) {
    options.config += fmt::format("\nunix {{ root {} }}\ndpdk {{ no-huge num-mbufs 4096 }}\nagent {{ {} }}",
                                  root, agent_keys);
    // Seed 1 unless the test names one.
    options.random_seed = options.random_seed.value_or(1);
    return host_start(options);
}

void Agent::start(std::string_view more_keys, host_options options) {
    const auto keys =
        fmt::format("hostname {} port {} lite plu 16 {}", hostname, cp.control_port(), more_keys);
    // Throws the error, so a test that expects a failed start calls start_host() and looks at what
    // it returns.
    if (const maybe_error error = start_host(keys, std::move(options))) throw std::runtime_error(*error);
    cp.connect();
}

std::string Agent::cli(std::string_view line) {
    cli_output out;
    const maybe_error error = cli_run(line, out);
    return error.value_or(out.text);
}

std::string Agent::log() { return file(dpa_log_path); }

std::string Agent::file(std::string_view path) { return read_file(rooted_path(path)).value_or(""); }

void Agent::write_file(std::string_view path, std::string_view content) {
    // A name without a leading slash is relative to the working directory, which the constructor
    // made the root.
    std::ofstream(path.starts_with('/') ? rooted_path_for_writing(path) : std::string(path)) << content;
}

}  // namespace fwd
