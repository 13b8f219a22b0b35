// The rows of IP multicast. Their rate is that of the copies: of one node, and of a chain that is recycled.
#include "controlplane/multicast.h"

#include "scenario.h"

namespace fwd {

namespace {

traffic replicate(bench_router& router, u32 fan_out) {
    static const ipv4_addr_t group = parse_ipv4("232.1.1.1");
    const bench_frame offered = [&] {
        bench_frame frame = udp_frame(router.in, group);
        header_at<ether_hdr>(frame.data()).dst = group_mac(group);
        return frame;
    }();

    // Each copy has an interface of its own, with records and counters of its own, on the one port.
    std::vector<ipmc_ole_res_t> outgoing;
    for (u32 n = 0; n < fan_out; ++n)
        outgoing.push_back(outgoing_entry(
            router.cp, enable_multicast(router.cp.add_unbound_interface({}, router.out.port))));
    const cp_prefix source(header_at<ipv4_hdr_st>(&offered[sizeof(ether_hdr)]).src, 32);
    add_multicast_route(router.cp, {source, {group, 32}}, enable_multicast(router.in), outgoing);

    return {1, [=](u32) { return offered; },
            [=, &out = router.out](u32, bytes_view sent) {
                return is_routed(offered, out, group_mac(group), sent);
            },
            fan_out};
}

const scenario multicast_8{"multicast-8", [](bench_router& router) { return replicate(router, 8); }};
const scenario multicast_512{"multicast-512", [](bench_router& router) { return replicate(router, 512); }};

}  // namespace

}  // namespace fwd
