// A routed bridge domain whose routed interface is mirrored and has its flows sampled both ways.
#include "controlplane/bridge.h"

#include <cstring>

#include "controlplane/bvi.h"
#include "controlplane/monitors.h"
#include "npu/statistics.h"
#include "support/router.h"
#include "wire/flow_record.h"

namespace fwd {
namespace {

constexpr mac_addr_t gateway{2, 0, 0, 0, 0, 0xb1}, host{2, 0, 0, 0, 0, 0xa1};

// The domain joins port0 and port1 and is routed to port2. Copies leave by port3.
class WatchedBridge : public Router {
protected:
    WatchedBridge() {
        bridge.add(port0);
        bridge.add(port1);
        cp.route("10.1.0.0/16", cp.leaf_over({bvi_hop(cp.path(bvi, host))}));
        cp.route("10.0.0.0/16", cp.path(port2, neighbour));
        cp.enable_punt(PUNT_NETFLOW);
        for (const direction way : {direction::in, direction::out}) {
            mirror(cp, bvi, way, analyser);
            sample_flows(bvi, way);
        }
    }

    // The interfaces that a flow record names: where the packet came in and where it went out.
    static std::pair<u32, u32> ends_of(const cp_punt& record) {
        nfpkt_cmn_hdr_st header{};
        std::memcpy(&header, record.packet.data(), std::min(sizeof header, record.packet.size()));
        return {header.ifh_in.value(), header.ifh_out.value()};
    }

    cp_bridge bridge{cp, 5};
    cp_interface& bvi = bridge.add_router(gateway);
    const cp_xid analyser = add_circuit(cp, port3);
    const frame_bytes outward = ip_udp("10.1.0.2", "10.0.0.2"), inward = ip_udp("10.0.0.2", "10.1.0.2");
};

TEST_F(WatchedBridge, CopiesAndRecordsWhatIsRoutedOutOfTheDomainAndIn) {
    const frame_bytes to_gateway = ethernet(gateway, host, ETHERTYPE_IPV4, outward);
    const outcome out = send(port0, to_gateway);
    EXPECT_THAT(out.sent, testing::UnorderedElementsAre(sent_frame(port2, leaving(port2, hop(outward))),
                                                        sent_frame(port3, to_gateway)));
    ASSERT_THAT(out.punts, ElementsAre(testing::Property(&cp_punt::reason, PUNT_NETFLOW)));
    EXPECT_EQ(ends_of(out.punts[0]), std::pair(bvi.handle, port2.handle));

    // The host is learnt by now, so that the routed packet goes to its port alone.
    const frame_bytes delivered = ethernet(host, gateway, ETHERTYPE_IPV4, hop(inward));
    const outcome in = send(port2, arriving(port2, inward));
    EXPECT_THAT(in.sent,
                testing::UnorderedElementsAre(sent_frame(port0, delivered), sent_frame(port3, delivered)));
    ASSERT_THAT(in.punts, ElementsAre(testing::Property(&cp_punt::reason, PUNT_NETFLOW)));
    EXPECT_EQ(ends_of(in.punts[0]), std::pair(port2.handle, bvi.handle));
    EXPECT_EQ(counted(bvi.ingress_counters + STATS_IF_PROTO_IPV4_UCST_INPUT_CNT).packets, 1U);
}

}  // namespace
}  // namespace fwd
