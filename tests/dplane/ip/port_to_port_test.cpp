#include "support/router.h"

namespace fwd {
namespace {

TEST_F(Router, RoutesAPacketOfEitherFamilyFromPortToPort) {
    const cp_path path = cp.path(port1, neighbour);
    cp.route("10.1.0.0/16", path);
    cp.route("2001:db8:1::/48", path);

    const frame_bytes v4 = ip_udp("10.0.0.2", "10.1.0.2"), v6 = ip_udp("2001:db8::2", "2001:db8:1::2");
    EXPECT_THAT(send(port0, arriving(port0, v4)), Sent(port1, leaving(port1, hop(v4))));
    EXPECT_THAT(send(port0, arriving(port0, v6)), Sent(port1, leaving(port1, hop(v6))));

    const u64 ip_bytes = v4.size() + v6.size();
    EXPECT_EQ(counted(path.counters), (cp_count{2, ip_bytes}));
    EXPECT_EQ(counted(port1.egress_counters), (cp_count{2, ip_bytes + 2 * 14}));
    EXPECT_EQ(counted(port1.port->queue_counters), (cp_count{2, ip_bytes + 2 * 18}));
}

}  // namespace
}  // namespace fwd
