// A row of the router benchmark: the tables to program, the frames to offer, and what may come out.
//
//     const scenario ipv4{"ipv4", [](bench_router& router) {
//         router.cp.route(...);
//         return traffic{1024, [](u32 n) { return frame n; }, [](u32 n, bytes_view sent) { return it is
//         right; }};
//     }};
#pragma once

#include <chrono>
#include <functional>

#include "controlplane/control_plane.h"
#include "wire/ethernet.h"
#include "wire/ip.h"

namespace fwd {

// The benchmark writes each frame's number into its last four bytes, by which it knows the frame again.
using bench_frame = std::array<u8, 64>;
inline constexpr size_t frame_number_bytes = 4;

struct traffic {
    u32 count;  // of different frames, offered in turn without end
    std::function<bench_frame(u32 n)> frame;
    // Whether `sent`, given without the number, is right for frame n.
    std::function<bool(u32 n, bytes_view sent)> is_right;
    u32 copies = 1;  // that leave for each frame
    // A change to make while the frames flow, such as routes that load around theirs. The row times it
    // in place of the rate alone, and then every frame offered must have left by `out`.
    std::function<void()> while_forwarding = {};
};

// Frames arrive on `in`, and whatever leaves by the port of `out` is counted. A row that programs every
// input and spreads its routes over the outputs takes `--inputs` and `--outputs`: `ins` and `outs` begin
// with `in` and `out`.
struct bench_router {
    control_plane& cp;
    cp_interface& in;
    cp_interface& out;
    std::vector<cp_interface*> ins{&in};
    std::vector<cp_interface*> outs{&out};

    // The load time runs from here; set it again after preparing data that takes a while.
    std::chrono::steady_clock::time_point loading_starts = std::chrono::steady_clock::now();
};

struct scenario {
    scenario(std::string name, std::function<traffic(bench_router&)> set_up);
};

// The MAC of the nth next hop.
inline mac_addr_t next_hop_mac(u16 n) { return {0x02, 0, 0, 0xbb, u8(n >> 8), u8(n)}; }

// UDP with TTL 64, from a station behind `in` to the router; `l2_extra` leaves room for labels before it.
bench_frame udp_frame(const cp_interface& in, ipv4_addr_t destination, size_t l2_extra = 0);
bench_frame udp_frame(const cp_interface& in, const ipv6_addr_t& destination);

// Whether `sent` is the frame with its IP packet routed once, out of `out` to the next hop.
bool is_routed(bench_frame frame, const cp_interface& out, const mac_addr_t& next_hop, bytes_view sent);

// Sixteen IPv4 routes, each through a group of one path, and traffic for them: for rows that add a feature.
traffic route_sixteen_ipv4(bench_router& router);

}  // namespace fwd
