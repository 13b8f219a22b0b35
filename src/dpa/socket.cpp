#include "dpa/socket.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include <linux/sock_diag.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/ether.h>
#include <netinet/tcp.h>
#include <poll.h>

#include "base/log.h"
#include "protocol/bodies.h"

namespace fwd {

namespace {

constexpr std::string_view socket_config_file = "/root/dpa_config.txt";
constexpr u16 tpa_ether_type = 0x876F;
constexpr int socket_flags = SOCK_NONBLOCK | SOCK_CLOEXEC;

struct buffer_sizes {
    int receive = 4 << 20;
    int send = 4 << 20;
};

buffer_sizes configured_buffer_sizes() {
    buffer_sizes sizes;
    std::ifstream file(rooted_path(socket_config_file));
    if (file) dpa_log("", "Reading DPA socket config from file {}\n", socket_config_file);
    for (std::string line, word; std::getline(file, line);) {
        std::istringstream fields(line);
        if (!(fields >> word)) break;  // a blank line ends the settings
        int size;
        if (!(fields >> size)) continue;
        if (word == "SEND_BUFFER_SIZE") sizes.send = size;
        if (word == "RECEIVE_BUFFER_SIZE") sizes.receive = size;
    }
    return sizes;
}

// Leaves in `size` what the kernel made of it.
bool set_buffer_size(int sockfd, int option, std::string_view name, int& size) {
    socklen_t length = sizeof size;
    if (setsockopt(sockfd, SOL_SOCKET, option, &size, length) != 0)
        log_error("Unable to set {} from socket errno={}\n", name, errno);
    else if (getsockopt(sockfd, SOL_SOCKET, option, &size, &length) != 0)
        log_error("Unable to get {} from socket errno={}\n", name, errno);
    else
        return true;
    return false;
}

nb_state_t outcome(ssize_t result) {
    if (result >= 0) return {NB_COMPLETED, size_t(result)};
    if (errno == EAGAIN || errno == EINTR) return {NB_IN_PROGRESS};
    return {NB_ERROR, 0, errno};
}

template <class Address>
const sockaddr* any_address(const Address& address) {
    return reinterpret_cast<const sockaddr*>(&address);
}

template <class Address>
unique_fd open_datagram_socket(std::string_view kind, int family, int protocol, const Address& local) {
    unique_fd sockfd(socket(family, SOCK_DGRAM | socket_flags, protocol));
    if (!sockfd)
        log_error("Failed to open {} socket ({})\n", kind, std::strerror(errno));
    else if (bind(sockfd.get(), any_address(local), sizeof local) != 0)
        log_error("Failed to bind {} socket ({})\n", kind, std::strerror(errno));
    else
        return sockfd;
    return {};
}

std::optional<sockaddr_ll> link_address(const std::string& ifname) {
    if (const int index = if_nametoindex(ifname.c_str()))
        return sockaddr_ll{
            .sll_family = AF_PACKET, .sll_protocol = htons(tpa_ether_type), .sll_ifindex = index};
    log_error("Failed to determine interface index of {} ({})\n", ifname, std::strerror(errno));
    return std::nullopt;
}

}  // namespace

unique_fd nb_connect(const std::string& hostname, const std::string& port, std::string& why) {
    buffer_sizes sizes = configured_buffer_sizes();

    const addrinfo wanted{.ai_family = AF_INET, .ai_socktype = SOCK_STREAM};
    addrinfo* found;
    if (const int error = getaddrinfo(hostname.c_str(), port.c_str(), &wanted, &found); error != 0) {
        why = gai_strerror(error);
        return {};
    }
    const std::unique_ptr<addrinfo, void (*)(addrinfo*)> peer(found, freeaddrinfo);

    unique_fd sockfd(socket(peer->ai_family, peer->ai_socktype | socket_flags, peer->ai_protocol));
    why = std::strerror(errno);
    if (!sockfd) return {};
    if (!set_buffer_size(sockfd.get(), SO_RCVBUF, "RCVBUF", sizes.receive) ||
        !set_buffer_size(sockfd.get(), SO_SNDBUF, "SNDBUF", sizes.send)) {
        why = "the socket buffers could not be set";
        return {};
    }
    dpa_log("", "DPA socket buffers set to receive: {} send: {}\n", sizes.receive, sizes.send);

    const int on = 1;  // a short reply must not wait for the acknowledgement of the one before
    setsockopt(sockfd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (connect(sockfd.get(), peer->ai_addr, peer->ai_addrlen) != 0 && errno != EINPROGRESS) {
        why = std::strerror(errno);
        return {};
    }
    return sockfd;
}

nb_status_t nb_connect_status(int sockfd, std::string& why) {
    pollfd writable{.fd = sockfd, .events = POLLOUT};
    if (poll(&writable, 1, 0) <= 0) return NB_IN_PROGRESS;
    if (writable.revents == POLLOUT) return NB_COMPLETED;
    int error = 0;
    socklen_t length = sizeof error;
    getsockopt(sockfd, SOL_SOCKET, SO_ERROR, &error, &length);
    why = std::strerror(error ? error : ECONNRESET);
    return NB_ERROR;
}

nb_state_t nb_recv(int sockfd, bytes_span buffer) {
    const nb_state_t state = outcome(recv(sockfd, buffer.data(), buffer.size(), 0));
    if (state.status == NB_ERROR)
        log_error("Error Receiving: nb_recv() r: -1 errno: {} \n", state.saved_errno);
    if (state.status != NB_COMPLETED || state.count != 0) return state;
    log_error("Error: Receiving - peer has disconnected nb_recv() r: 0 errno: 0 \n");
    return {NB_ERROR};
}

nb_state_t nb_send(int sockfd, bytes_view bytes) {
    const nb_state_t state = outcome(send(sockfd, bytes.data(), bytes.size(), MSG_NOSIGNAL));
    if (state.status == NB_ERROR) log_error("Error Sending: nb_send() r: -1 errno: {} \n", state.saved_errno);
    return state;
}

unique_fd nb_udp_open(in_addr_t host, in_port_t port) {
    return open_datagram_socket("UDP", AF_INET, 0, sockaddr_in{AF_INET, port, {host}});
}

unique_fd nb_l2_open(const std::string& ifname) {
    const auto local = link_address(ifname);
    return local ? open_datagram_socket("raw", AF_PACKET, local->sll_protocol, *local) : unique_fd();
}

std::optional<sockaddr_ll> nb_l2_set_dest(const std::string& destmac, const std::string& ifname) {
    ether_addr mac;
    if (!ether_aton_r(destmac.c_str(), &mac)) {
        log_error("Invalid MAC string {}\n", destmac);
        return std::nullopt;
    }
    auto address = link_address(ifname);
    if (address) {
        address->sll_halen = sizeof mac;
        store_le<ether_addr>(address->sll_addr, mac);
    }
    return address;
}

nb_state_t nb_dgram_send(const nb_socket_st& socket, bytes_view message) {
    const auto send_to = [&](const auto& peer) {
        return outcome(
            sendto(socket.sockfd.get(), message.data(), message.size(), 0, any_address(peer), sizeof peer));
    };
    const in_addr destination{zero_extended<dpa_punt_t>(message).head.destination.raw};
    const nb_state_t state = socket.is_tpa ? send_to(socket.tpa_guest)
                                           : send_to(sockaddr_in{AF_INET, socket.kwd_peer_port, destination});
    if (state.status == NB_ERROR)
        log_error("Failed sending to {} socket ({})\n", socket.description, std::strerror(state.saved_errno));
    if (state.status != NB_COMPLETED || state.count == message.size()) return state;
    log_error("Failed sending to {} socket; only {} bytes transmitted out of {} attempted\n",
              socket.description, state.count, message.size());
    return {NB_ERROR, state.count, EIO};
}

void nb_kernel_drops::update(u32 reading) {
    const u32 more = reading - last_reading;
    if (i32(more) <= 0) return;
    last_reading = reading;
    total += more;
}

int nb_dgram_prepare_receive(int sockfd, int bytes) {
    const int on = 1;
    if (setsockopt(sockfd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on) != 0)
        log_error("Unable to count the drops of a socket ({})\n", std::strerror(errno));
    // Only a process with CAP_NET_ADMIN may pass net.core.rmem_max; any other is given at most that.
    if (setsockopt(sockfd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0 &&
        setsockopt(sockfd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) != 0)
        log_error("Unable to set RCVBUF from socket errno={}\n", errno);
    int granted = 0;
    socklen_t length = sizeof granted;
    return getsockopt(sockfd, SOL_SOCKET, SO_RCVBUF, &granted, &length) == 0 ? granted : 0;
}

nb_state_t nb_dgram_recv(nb_socket_st& socket, bytes_span buffer, nb_peer_t& sender) {
    iovec data{buffer.data(), buffer.size()};
    alignas(cmsghdr) u8 control[CMSG_SPACE(sizeof(u32))];
    msghdr message{.msg_name = &sender,
                   .msg_namelen = sizeof sender,
                   .msg_iov = &data,
                   .msg_iovlen = 1,
                   .msg_control = control,
                   .msg_controllen = sizeof control};
    const nb_state_t state = outcome(recvmsg(socket.sockfd.get(), &message, MSG_TRUNC));
    if (state.status == NB_ERROR)
        log_error("Failed receiving from {} socket ({})\n", socket.description,
                  std::strerror(state.saved_errno));
    if (state.status != NB_COMPLETED) return state;
    // The kernel says what it had dropped when it queued this datagram, once it has dropped any.
    for (cmsghdr* part = CMSG_FIRSTHDR(&message); part; part = CMSG_NXTHDR(&message, part))
        if (part->cmsg_level == SOL_SOCKET && part->cmsg_type == SO_RXQ_OVFL &&
            part->cmsg_len >= CMSG_LEN(sizeof(u32)))
            socket.drops.update(load_le<u32>(CMSG_DATA(part)));
    return state;
}

void nb_dgram_read_drops(nb_socket_st& socket) {
    u32 memory[SK_MEMINFO_VARS] = {};
    socklen_t length = sizeof memory;
    if (getsockopt(socket.sockfd.get(), SOL_SOCKET, SO_MEMINFO, memory, &length) == 0 &&
        length > SK_MEMINFO_DROPS * sizeof(u32))
        socket.drops.update(memory[SK_MEMINFO_DROPS]);
}

}  // namespace fwd
