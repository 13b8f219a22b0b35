// The agent's sockets, none of which ever blocks: the stream to the control plane, and the datagram
// sockets that carry punted and injected packets. Failures are logged here.
#pragma once

#include <optional>
#include <string>

#include <netinet/in.h>
#include <netpacket/packet.h>

#include "base/files.h"
#include "base/types.h"

namespace fwd {

enum nb_status_t {
    NB_IN_PROGRESS,  // the socket would block: try again later
    NB_COMPLETED,
    NB_ERROR,
};

// What one call achieved.
struct nb_state_t {
    nb_status_t status;
    size_t count = 0;  // bytes moved
    int saved_errno = 0;
};

// Begins to connect; no socket if that failed at once, and `why` says what failed. nb_connect_status then
// tells how it went, and `why` is set when it failed.
unique_fd nb_connect(const std::string& hostname, const std::string& port, std::string& why);
nb_status_t nb_connect_status(int sockfd, std::string& why);

// These complete as soon as any bytes have moved. A peer that has closed is an error.
nb_state_t nb_recv(int sockfd, bytes_span buffer);
nb_state_t nb_send(int sockfd, bytes_view bytes);

// What the kernel dropped of a socket's datagrams for want of room: its own count, which runs from the
// socket's opening and wraps at 32 bits, read now and then.
struct nb_kernel_drops {
    u32 last_reading = 0;
    u64 total = 0;

    // A reading older than the last adds nothing.
    void update(u32 reading);
};

// A datagram socket: UDP, or the link-layer socket of the hosted application.
struct nb_socket_st {
    std::string description;
    bool is_tpa = false;
    u8 tos = 0;
    unique_fd sockfd;
    in_port_t kwd_peer_port = 0;  // UDP, in network order
    sockaddr_ll tpa_guest{};      // link layer
    int receive_buffer = 0;       // bytes, as the kernel granted them
    nb_kernel_drops drops;
};

// Where a datagram came from, by the kind of socket.
union nb_peer_t {
    sockaddr_ll link{};
    sockaddr_in ip;
};

// Host and port are in network order.
unique_fd nb_udp_open(in_addr_t host, in_port_t port);
unique_fd nb_l2_open(const std::string& ifname);
std::optional<sockaddr_ll> nb_l2_set_dest(const std::string& destmac, const std::string& ifname);

// Asks the kernel for a receive buffer of `bytes`, beyond its limit for others where the process may, and
// has each datagram received say what the socket has dropped. Returns the bytes granted, which the kernel
// doubles for its own use, or 0 if it could not be asked.
int nb_dgram_prepare_receive(int sockfd, int bytes);

// Sends a whole message that begins with a dpa_punt_t; over UDP, to the destination that it names.
nb_state_t nb_dgram_send(const nb_socket_st& socket, bytes_view message);
// The count is the datagram's whole length, even where it is longer than the buffer, which holds its start.
// The drops that the kernel reports with the datagram are added to the socket's.
nb_state_t nb_dgram_recv(nb_socket_st& socket, bytes_span buffer, nb_peer_t& sender);
// Reads the socket's drops as they stand: no datagram has reported those that came after the last one queued.
void nb_dgram_read_drops(nb_socket_st& socket);

}  // namespace fwd
