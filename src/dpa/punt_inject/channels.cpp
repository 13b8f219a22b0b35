#include "dpa/punt_inject/channels.h"

#include <cerrno>

#include <poll.h>

#include "base/text.h"
#include "dpa/agent.h"
#include "dpa/bootstrap.h"
#include "dpa/readiness.h"

namespace fwd {

std::array<nb_socket_st, NUM_PUNT_PRIORITIES> punt_inj_sockets;
be32 dpa_node_address;

// A channel holds a burst of 4,096 injects of a full Ethernet frame (1,514 bytes, a datagram of 1,596):
// what a gigabit a second, the most that the agent takes, brings in 52 ms, so that a main loop held up
// that long loses none. The kernel charges each such datagram 2,304 bytes of the buffer (an ARP request
// 832, a datagram of 10,016 bytes 16,640), and doubles what it is asked for: it grants 9 MiB.
constexpr int burst_injects = 4096;
constexpr int buffer_bytes_per_inject = 2304;
int channel_receive_buffer = burst_injects * buffer_bytes_per_inject / 2;

namespace {

be32 control_plane_address;

// The kernel drops what comes beyond the buffer, so the channel counts it.
void prepare_receive(nb_socket_st& channel) {
    channel.receive_buffer = nb_dgram_prepare_receive(channel.sockfd.get(), channel_receive_buffer);
}

// Once for all the channels, which ask for the same.
void log_receive_buffers() {
    const int granted = punt_inj_sockets[0].receive_buffer;
    if (granted >= 2 * channel_receive_buffer)
        return log_info("Punt/Inject receive buffers are {} bytes, for a burst of {} full-sized injects\n",
                        granted, granted / buffer_bytes_per_inject);
    log_info(
        "Punt/Inject receive buffers are {} bytes of the {} asked for, for a burst of {} full-sized injects: "
        "without CAP_NET_ADMIN net.core.rmem_max limits them\n",
        granted, 2 * channel_receive_buffer, granted / buffer_bytes_per_inject);
}

bool open_udp_channel(nb_socket_st& channel, u16 kwd_port, u16 dpa_port) {
    const std::string address = ipv4_text(dpa_node_address.value());
    unique_fd sockfd = nb_udp_open(dpa_node_address.raw, htons(dpa_port));
    if (!sockfd) {
        log_error("Failed to open {} UDP socket at {}:{}\n", channel.description, address, dpa_port);
        return false;
    }
    if (setsockopt(sockfd.get(), IPPROTO_IP, IP_TOS, &channel.tos, sizeof channel.tos) != 0) {
        log_error("Failed to set {} UDP socket ToS ({})\n", channel.description, std::strerror(errno));
        return false;
    }
    channel.sockfd = std::move(sockfd);
    channel.kwd_peer_port = htons(kwd_port);
    prepare_receive(channel);
    log_info("Opened UDP socket at {}:{} (KWD peer port is {}) ({})\n", address, dpa_port, kwd_port,
             channel.description);
    return true;
}

bool open_raw_channel(nb_socket_st& channel) {
    if (plane_settings.sim) {
        log_info("Punt/Inject raw sockets disabled during simulation ({})\n", channel.description);
        return true;
    }
    const auto interface = dpa_bootstrap_read_tpa_intf_name();
    const auto guest_mac = interface ? dpa_bootstrap_read_tpa_guest_mac() : std::nullopt;
    if (!guest_mac) return false;

    unique_fd sockfd = nb_l2_open(*interface);
    if (!sockfd) {
        log_error("Failed to open {} raw socket on {}\n", channel.description, *interface);
        return false;
    }
    const auto guest = nb_l2_set_dest(*guest_mac, *interface);
    if (!guest) {
        log_error("Failed to set {} raw socket TPA guest MAC {}\n", channel.description, *guest_mac);
        return false;
    }
    channel.sockfd = std::move(sockfd);
    channel.tpa_guest = *guest;
    prepare_receive(channel);
    log_info("Opened raw socket on {} (TPA guest is {}) ({})\n", *interface, *guest_mac, channel.description);
    return true;
}

bool is_router_address(be32 address) {
    const bool is_node = address.value() >> 20 == ce_rsi_to_ip(0, 0, 0).value() >> 20;
    const bool is_loopback = address.value() >> IN_CLASSA_NSHIFT == IN_LOOPBACKNET;
    return address == control_plane_address || is_node || (plane_settings.sim && is_loopback);
}

}  // namespace

bool dpa_punt_inj_init(be32 control_plane, u16 kwd_port_base, u16 dpa_port_base) {
    dpa_sockets_forget();
    punt_inj_sockets = {{
        {.description = "Punt/Inject crucial", .tos = 0xD0},
        {.description = "Punt/Inject high", .tos = 0xB0},
        {.description = "Punt/Inject medium", .tos = 0x60},
        {.description = "Punt/Inject low", .tos = 0x40},
        {.description = "Third-party applications", .is_tpa = true},
    }};
    const auto address = plane_settings.sim ? be32(INADDR_LOOPBACK) : dpa_bootstrap_read_node_address();
    if (!address) return false;
    dpa_node_address = *address;
    control_plane_address = control_plane;

    for (u16 i = 0; i < PUNT_PRIORITY_TPA; ++i)
        if (!open_udp_channel(punt_inj_sockets[i], kwd_port_base + i, dpa_port_base + i)) return false;
    log_receive_buffers();
    return open_raw_channel(punt_inj_sockets[PUNT_PRIORITY_TPA]);
}

void dpa_punt_inj_destroy() {
    dpa_sockets_forget();
    for (nb_socket_st& channel : punt_inj_sockets) channel.sockfd = {};
}

// One system call asks them all, and none while they are watched and quiet. It passes over closed
// channels.
nb_socket_st* first_readable_channel() {
    if (dpa_sockets_quiet()) return nullptr;
    pollfd asked[NUM_PUNT_PRIORITIES];
    for (size_t i = 0; i < std::size(asked); ++i) asked[i] = {punt_inj_sockets[i].sockfd.get(), POLLIN};
    const int readable = poll(asked, std::size(asked), 0);
    dpa_sockets_asked(agent_sockets::channels, readable != 0);
    if (readable > 0)
        for (size_t i = 0; i < std::size(asked); ++i)
            if (asked[i].revents) return &punt_inj_sockets[i];
    return nullptr;
}

u64 channel_kernel_drops() {
    u64 total = 0;
    for (const nb_socket_st& channel : punt_inj_sockets) total += channel.drops.total;
    return total;
}

bool check_sender(const nb_socket_st& channel, const nb_peer_t& sender) {
    const auto mac = load_le<mac_addr_t>(sender.link.sll_addr);
    const auto address = be32::from_raw(sender.ip.sin_addr.s_addr);
    if (channel.is_tpa ? mac == load_le<mac_addr_t>(channel.tpa_guest.sll_addr) : is_router_address(address))
        return true;
    log_error("Rejected inject message on {} socket from unknown sender {}\n", channel.description,
              channel.is_tpa ? mac_text(mac) : ipv4_text(address.value()));
    return false;
}

}  // namespace fwd
