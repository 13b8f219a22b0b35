#include "controlplane/sockets.h"

#include <cerrno>

#include <netinet/in.h>
#include <unistd.h>

#include "base/text.h"
#include "protocol/bodies.h"

namespace fwd {
namespace {

// Free ports are sought in blocks, below those that the kernel hands out by itself. Whoever listens on
// a block's first port owns the block, so control planes that start together do not collide.
constexpr u32 first_block = 10240, block_size = 32, block_count = 640;

constexpr int datagram_buffer_bytes = 4 << 20;

unique_fd bound_socket(int type, be32 address, u16 port) {
    unique_fd fd(socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const int on = 1;
    if (type == SOCK_STREAM)
        setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    else
        setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &datagram_buffer_bytes, sizeof datagram_buffer_bytes);

    const sockaddr_in local = socket_address(address, port);
    if (bind(fd.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) return {};
    if (type == SOCK_STREAM && listen(fd.get(), 1) != 0) return {};
    return fd;
}

bool open_sockets(control_sockets& sockets, be32 address, u16 port) {
    sockets.port = port;
    if (!(sockets.listener = bound_socket(SOCK_STREAM, address, port))) return false;
    for (u16 i = 0; i < punt_priorities; ++i)
        if (!(sockets.datagrams[i] = bound_socket(SOCK_DGRAM, address, port + punt_port_offset + i)))
            return false;
    return true;
}

bool inject_ports_free(be32 address, u16 port) {
    for (u16 i = 0; i < punt_priorities; ++i)
        if (!bound_socket(SOCK_DGRAM, address, port + inject_port_offset + i)) return false;
    return true;
}

bool open_free_block(control_sockets& sockets, be32 address) {
    for (u32 attempt = 0; attempt < block_count; ++attempt) {
        const u16 port = first_block + (getpid() + attempt) % block_count * block_size;
        if (open_sockets(sockets, address, port) && inject_ports_free(address, port)) return true;
    }
    return false;
}

}  // namespace

sockaddr_in socket_address(be32 address, u16 port) {
    return {.sin_family = AF_INET, .sin_port = be16(port).raw, .sin_addr = {address.raw}};
}

control_sockets::control_sockets(be32 address, u16 wanted_port) {
    if (wanted_port ? open_sockets(*this, address, wanted_port) : open_free_block(*this, address)) return;
    throw control_error(fmt::format("cannot listen on {} port {}: {}", ipv4_text(address.value()), port,
                                    std::strerror(errno)));
}

}  // namespace fwd
