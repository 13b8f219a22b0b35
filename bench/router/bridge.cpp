// The rows of bridging: known unicast among 100,000 addresses, and frames that each teach the table
// something.
#include "controlplane/bridge.h"

#include "scenario.h"
#include "tables/policer/static_policers.h"
#include "tables/policing/logical.h"

namespace fwd {

namespace {

constexpr u32 stations_a_side = 50'000;

mac_addr_t station(u8 side, u32 n) { return {0x02, 0, side, u8(n >> 16), u8(n >> 8), u8(n)}; }

// What comes out is what went in.
traffic unchanged(u32 count, std::function<bench_frame(u32)> frame) {
    return {count, frame, [frame](u32 n, bytes_view sent) {
                const bench_frame expected = frame(n);
                return std::ranges::equal(sent,
                                          bytes_view(expected).first(expected.size() - frame_number_bytes));
            }};
}

// The sources are learnt while the caches warm up.
const scenario known{"bridge-100k", [](bench_router& router) {
                         cp_bridge bridge(router.cp, 1);
                         bridge.add(router.in);
                         const cp_xid& out = bridge.add(router.out);
                         for (u32 n = 0; n < stations_a_side; ++n) bridge.add_static(station(1, n), out);
                         return unchanged(stations_a_side, [&in = router.in](u32 n) {
                             bench_frame frame = udp_frame(in, parse_ipv4("10.1.0.2"));
                             header_at<ether_hdr>(frame.data()).src = station(0, n);
                             header_at<ether_hdr>(frame.data()).dst = station(1, n);
                             return frame;
                         });
                     }};

// New addresses would fill the table in a moment. These go to and fro between two VLANs instead, so that
// every frame takes a lock, writes an entry and sends a notification.
const scenario learning{
    "bridge-learning", [](bench_router& router) {
        cp_bridge bridge(router.cp, 1);
        constexpr u32 ample = 400'000'000;  // or the policer of moves would be what is measured
        router.cp.write<HVY_TID_STATIC_POLICER>(POLICER_STATIC_MAC_MOVES,
                                                {.rb = {.kbps = {ample, ample, ample, ample}},
                                                 .rate_type = HVX_QOS_RATE_KBPS,
                                                 .rfc = HVX_QOS_2R3C});
        for (const u16 vlan : {1, 2}) bridge.add(router.cp.add_vlan(router.in, vlan));
        bridge.add_static(station(1, 0), bridge.add(router.out));
        return unchanged(2 * stations_a_side, [&in = router.in](u32 n) {
            bench_frame frame = udp_frame(in, parse_ipv4("10.1.0.2"), sizeof(vlan_tag_st));
            header_at<ether_hdr>(frame.data()).src = station(0, n % stations_a_side);
            header_at<ether_hdr>(frame.data()).dst = station(1, 0);
            header_at<vlan_tag_st>(&frame[ether_type_offset]) = {be16(ETHERTYPE_VLAN),
                                                                 be16(1 + n / stations_a_side)};
            header_at<be16>(&frame[ether_type_offset + sizeof(vlan_tag_st)]).set(ETHERTYPE_IPV4);
            return frame;
        });
    }};

}  // namespace

}  // namespace fwd
