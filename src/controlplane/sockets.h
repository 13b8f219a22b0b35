// The control plane's sockets. None of them blocks.
#pragma once

#include <stdexcept>

#include "base/endian.h"
#include "base/files.h"

struct sockaddr_in;

namespace fwd {

// Whatever goes wrong in the control plane, as a sentence.
struct control_error : std::runtime_error {
    using runtime_error::runtime_error;
};

// Each priority has a datagram socket at either end.
enum punt_priority : u8 { PRIORITY_CRUCIAL, PRIORITY_HIGH, PRIORITY_MEDIUM, PRIORITY_LOW, punt_priorities };

sockaddr_in socket_address(be32 address, u16 port);

struct control_sockets {
    // Port 0 picks a free one, with the ports above it that either end will need.
    control_sockets(be32 address, u16 wanted_port);

    u16 port = 0;
    unique_fd listener;
    std::array<unique_fd, punt_priorities> datagrams;
};

}  // namespace fwd
