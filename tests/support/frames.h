// Frames for tests. The IP packets are built by libtins, so that no mistake of ours can cancel out.
//
//     const auto packet = ip_udp("10.0.0.2", "10.1.0.2", {.ttl = 5});
//     send(port0, arriving(port0, packet));      // from the neighbour to the port's address
//     leaving(port1, hop(packet));               // what a router makes of it
#pragma once

#include <string>
#include <vector>

#include "base/types.h"
#include "wire/ethernet.h"

namespace fwd {

class cp_interface;

using frame_bytes = std::vector<u8>;

// The host at the far end of every link.
inline constexpr mac_addr_t neighbour{0x02, 0, 0, 0, 0xee, 0x01};

frame_bytes operator+(frame_bytes front, bytes_view back);
frame_bytes from_hex(std::string_view digits);  // spaces are ignored
frame_bytes counting_bytes(size_t count);

struct packet_options {
    u8 ttl = 64;
    u8 tos = 0;
    u16 src_port = 1000, dst_port = 2000;
    frame_bytes payload = counting_bytes(18);
    u8 tcp_flags = 0x10;
    u16 fragment = 0;           // IPv4: flags and offset
    bool router_alert = false;  // IPv4: with that option
    u32 flow_label = 0;         // IPv6
};

// IPv4 or IPv6, as the addresses are.
frame_bytes ip_udp(const std::string& source, const std::string& destination, const packet_options& = {});
frame_bytes ip_tcp(const std::string& source, const std::string& destination, const packet_options& = {});
frame_bytes ip_raw(const std::string& source, const std::string& destination, u8 protocol,
                   const packet_options& = {});

// The packet after `count` routers, with its checksum made anew.
frame_bytes hop(frame_bytes packet, u8 count = 1);
frame_bytes with_tos(frame_bytes packet, u8 tos);

struct test_label {
    u32 label;
    u8 ttl = 64;
    u8 exp = 0;
};
// The last label is the bottom of the stack.
frame_bytes labelled(const std::vector<test_label>& labels, bytes_view payload);

struct test_tag {
    u16 tci;
    u16 tpid = ETHERTYPE_VLAN;
};
frame_bytes ethernet(const mac_addr_t& destination, const mac_addr_t& source, u16 type, bytes_view payload,
                     const std::vector<test_tag>& tags = {});

// A packet between the neighbour and an interface's port. Without a type, it is IP of its own version.
struct link_options {
    std::vector<test_tag> tags = {};
    u16 type = 0;
    mac_addr_t peer = neighbour;
};
frame_bytes arriving(const cp_interface& in, bytes_view packet, const link_options& = {});
frame_bytes leaving(const cp_interface& out, bytes_view packet, const link_options& = {});

// arriving(in, ip_udp(...))
frame_bytes udp(const cp_interface& in, const std::string& source, const std::string& destination,
                const packet_options& = {});

// With the identification and checksum of the IPv4 header at `ip_at` cleared, where a sender chooses the one.
// A wrong checksum stays as it is.
frame_bytes without_ip_id(frame_bytes frame, size_t ip_at);

// An IPv4 packet whose header checksum is one off.
frame_bytes with_bad_checksum(frame_bytes packet);

// As a port sends it: at least 60 bytes.
frame_bytes padded(frame_bytes frame);

}  // namespace fwd
