// Injects that name their interface, and what is checked of every inject.
#include "support/router.h"

namespace fwd {
namespace {

using Inject = Router;

TEST_F(Inject, SendsAFrameAsItStandsAndCountsItByItsDestination) {
    const auto reply = ethernet(broadcast_mac, port1.port->mac, ETHERTYPE_ARP, counting_bytes(28));
    cp.inject(port1, reply);
    EXPECT_THAT(settle(), AllOf(Sent(port1, reply), Counted(counter::inject_to_port)));
    EXPECT_EQ(counted(port1.egress_counters + 1), (cp_count{1, 42}));
    EXPECT_EQ(counted(port1.port->queue_counters), (cp_count{1, 42}));
}

}  // namespace
}  // namespace fwd
