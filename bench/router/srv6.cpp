// IPv4 encapsulated for a service's segment, along a policy of two more.
#include "controlplane/srv6.h"

#include "scenario.h"
#include "wire/srh.h"

namespace fwd {

namespace {

constexpr size_t outer_length = sizeof(ipv6_hdr_st) + sizeof(srh_st) + 2 * sizeof(ipv6_addr_t);

traffic route_along_segments(bench_router& router) {
    control_plane& cp = router.cp;
    set_srv6_source(cp, "fc00::1", "fc00::");
    const nrldi_entry_st hop = add_srv6_policy(cp, {"fc00:0:1::", "fc00:0:2::"})
                                   .along(cp.path(router.out, next_hop_mac(0)).load_entry());
    cp.route("198.18.0.0/16", srv6_service_leaf(cp, SRV6_FUNC_T_ENCAPS_RED, "fc00:0:9::", {hop}));

    const ipv6_addr_t first_segment = parse_ipv6("fc00:0:1::");
    const auto frame = [&in = router.in](u32 n) { return udp_frame(in, be32(0xc6120000 + n)); };
    return {1024, frame, [=, &out = router.out](u32 n, bytes_view sent) {
                if (sent.size() < sizeof(ether_hdr) + outer_length) return false;
                std::vector<u8> bare(sent.begin(), sent.end());
                bare.erase(bare.begin() + sizeof(ether_hdr), bare.begin() + sizeof(ether_hdr) + outer_length);
                // The sent frame is typed as IPv6 for its outer header, while the comparison
                // expects the type of the bare IPv4 packet.
                header_at<ether_hdr>(bare.data()).type = be16(ETHERTYPE_IPV4);
                return header_at<ipv6_hdr_st>(&sent[sizeof(ether_hdr)]).dst == first_segment &&
                       is_routed(frame(n), out, next_hop_mac(0), bare);
            }};
}

const scenario row{"srv6-encap", route_along_segments};

}  // namespace

}  // namespace fwd
