// One multicast route with copies into a GRE tunnel, into a bridge domain by its routed interface, and
// out of a plain port.
#include "controlplane/multicast.h"

#include "controlplane/bridge.h"
#include "npu/statistics.h"
#include "support/router.h"
#include "wire/ip.h"

namespace fwd {
namespace {

constexpr mac_addr_t gateway{2, 0, 0, 0, 0, 0xb1}, group_mac{1, 0, 0x5e, 1, 1, 1};

// The channel comes in by port0. The tunnel's far end lies behind port1, the domain joins port2 and port3.
class MulticastMeeting : public Router {
protected:
    MulticastMeeting() {
        for (cp_interface* interface : {&port0, &port1}) enable_multicast(*interface);
        cp.route("198.51.100.1/32", cp.path(port1, neighbour));
        bridge.add(port2);
        bridge.add(port3);
        add_multicast_route(
            cp, {"10.0.0.1", "232.1.1.1"}, port0,
            {outgoing_entry(cp, tunnel, HVX_PKT_IPV4_PREROUTE),
             outgoing_entry(cp, bvi).set(ipmc_ole_res_t::ole_type, OLE_TYPE_BVI), outgoing_entry(cp, port1)});
    }

    cp_bridge bridge{cp, 7};
    cp_interface& bvi = enable_multicast(bridge.add_router(gateway));
    const cp_tunnel tunnel = add_tunnel(cp, {"192.0.2.1", "198.51.100.1"});
};

TEST_F(MulticastMeeting, GivesTheTunnelTheDomainAndThePortEachItsCopy) {
    const frame_bytes packet = ip_udp("10.0.0.1", "232.1.1.1"), routed = hop(packet);
    outcome result = send(port0, ethernet(group_mac, neighbour, ETHERTYPE_IPV4, packet));
    for (sent_frame& frame : result.sent)  // the tunnel's own identification
        if (header_at<ipv4_hdr_st>(&frame.bytes.at(sizeof(ether_hdr))).protocol == IP_PROTO_GRE)
            frame.bytes = without_ip_id(frame.bytes, sizeof(ether_hdr));

    const frame_bytes tunnelled =
        ip_raw("192.0.2.1", "198.51.100.1", IP_PROTO_GRE,
               {.ttl = 255, .payload = from_hex("0000 0800") + routed, .fragment = 0x4000});
    const frame_bytes bridged = ethernet(group_mac, gateway, ETHERTYPE_IPV4, routed);
    EXPECT_THAT(result, Sent({{port1, without_ip_id(leaving(port1, tunnelled), sizeof(ether_hdr))},
                              {port1, leaving(port1, routed, {.peer = group_mac})},
                              {port2, bridged},
                              {port3, bridged}}));
    EXPECT_EQ(counted(tunnel.interface.egress_counters).packets, 1U);
    EXPECT_EQ(counted(bvi.egress_counters + STATS_IF_PROTO_IPV4_MCST_OUTPUT_CNT),
              (cp_count{1, routed.size()}));
}

}  // namespace
}  // namespace fwd
