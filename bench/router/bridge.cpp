// The row of bridging: frames between 100,000 stations, half of them behind each port.
#include "controlplane/bridge.h"

#include "scenario.h"

namespace fwd {

namespace {

constexpr u32 stations_per_port = 50'000, bd_id = 1;

mac_addr_t station(u8 side, u32 n) { return {2, 0, side, u8(n >> 16), u8(n >> 8), u8(n)}; }

bench_frame between_stations(const cp_interface& in, u32 n) {
    bench_frame frame = udp_frame(in, parse_ipv4("10.1.0.2"));
    header_at<ether_hdr>(frame.data()).src = station(0, n);
    header_at<ether_hdr>(frame.data()).dst = station(1, n);
    return frame;
}

// The sources are learnt from the first round of frames. No frame comes from the destinations, so those are
// static.
const scenario known_unicast{
    "bridge-100k", [](bench_router& router) {
        cp_bridge bridge(router.cp, bd_id);
        bridge.add(router.in);
        const cp_xid far_port = bridge.add(router.out);
        for (u32 n = 0; n < stations_per_port; n++) bridge.add_static(station(1, n), far_port);

        return traffic{stations_per_port, [&in = router.in](u32 n) { return between_stations(in, n); },
                       [&in = router.in](u32 n, bytes_view sent) {
                           const bench_frame expected = between_stations(in, n);
                           return std::ranges::equal(
                               sent, bytes_view(expected).first(expected.size() - frame_number_bytes));
                       }};
    }};

}  // namespace

}  // namespace fwd
