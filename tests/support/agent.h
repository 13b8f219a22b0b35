// The real host and plug-in in the test's process, on a held clock, with the stand-in control plane in
// the same thread. The main loop turns whenever the control plane waits. All fixed files, and the
// working directory, lie in a directory of the test's own.
#pragma once

#include <gmock/gmock.h>

#include "controlplane/control_plane.h"
#include "host/host.h"

namespace fwd {

class Agent : public testing::Test {
protected:
    // The addresses of the control plane and of the forwarding plane.
    explicit Agent(const std::string& address = "127.0.0.1", const std::string& node_address = "127.0.0.1");
    ~Agent() override;

    // Starts the host. `agent_keys` is the whole "agent" section; further sections go in `options`.
    maybe_error start_host(std::string_view agent_keys, host_options options = {});
    // Starts a small forwarding plane, with these keys besides, and waits for it to connect.
    void start(std::string_view more_keys = "sim", host_options options = {});

    // What a command prints, or its error.
    static std::string cli(std::string_view line);
    static std::string log();
    // A name that begins with a slash is that of a fixed file.
    static std::string file(std::string_view path);
    static void write_file(std::string_view path, std::string_view content);

    const std::string hostname;
    control_plane cp;
    const std::string root;
};

}  // namespace fwd
