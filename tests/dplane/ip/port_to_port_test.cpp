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

// The egress stage finds each packet's way out a few packets ahead of its turn, so in a burst that mixes
// routes, families and a packet without a route, every packet must still leave by its own. The families
// take nodes of their own on the way, so only each one's order is kept.
TEST_F(Router, SendsEachPacketOfABurstByItsOwnRoute) {
    constexpr mac_addr_t other{0x02, 0, 0, 0, 0xee, 0x02};
    cp.route("10.1.0.0/16", cp.path(port1, neighbour));
    cp.route("10.2.0.0/16", cp.path(port2, other));
    cp.route("2001:db8:2::/48", cp.path(port2, other));

    std::vector<frame_bytes> burst, on1, on2;
    for (int n = 0; n < 13; ++n) {
        const frame_bytes packet = n % 5 == 3   ? ip_udp("2001:db8::2", "2001:db8:2::2")
                                   : n % 7 == 5 ? ip_udp("10.0.0.2", "10.9.0.2")  // no route
                                   : n % 3 == 0 ? ip_udp("10.0.0.2", "10.2.0.2", {.ttl = u8(10 + n)})
                                                : ip_udp("10.0.0.2", "10.1.0.2", {.ttl = u8(10 + n)});
        burst.push_back(arriving(port0, packet));
        if (n % 5 == 3 || (n % 7 != 5 && n % 3 == 0))
            on2.push_back(leaving(port2, hop(packet), {.peer = other}));
        else if (n % 7 != 5)
            on1.push_back(leaving(port1, hop(packet)));
    }
    const outcome result = send(port0, burst);
    EXPECT_EQ(result.sent_on(port1), on1);
    EXPECT_THAT(result.sent_on(port2), testing::UnorderedElementsAreArray(on2));
}

}  // namespace
}  // namespace fwd
