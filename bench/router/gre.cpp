// IPv4 routed into a GRE tunnel over IPv4.
#include "controlplane/gre.h"

#include "scenario.h"
#include "wire/gre.h"

namespace fwd {

namespace {

constexpr size_t outer_length = sizeof(ipv4_hdr_st) + sizeof(gre_hdr_st);

traffic route_into_tunnel(bench_router& router) {
    const be32 far_end = parse_ipv4("198.51.100.1");
    const cp_tunnel tunnel = add_tunnel(router.cp, {"192.0.2.1", {far_end, 32}});
    // The tunnel's far end needs a route of its own, which takes the encapsulated packets to the
    // output.
    router.cp.route("198.51.100.0/24", std::vector{router.cp.path(router.out, next_hop_mac(0))});
    router.cp.route("198.18.0.0/16", std::vector{tunnel.path});

    const auto frame = [&in = router.in](u32 n) { return udp_frame(in, be32(0xc6120000 + n)); };
    return {1024, frame, [=, &out = router.out](u32 n, bytes_view sent) {
                if (sent.size() < sizeof(ether_hdr) + outer_length) return false;
                const auto& outer = header_at<ipv4_hdr_st>(&sent[sizeof(ether_hdr)]);
                std::vector<u8> bare(sent.begin(), sent.end());
                // The Ethernet header stays: its type is IPv4 for the outer packet and the inner
                // one alike.
                bare.erase(bare.begin() + sizeof(ether_hdr), bare.begin() + sizeof(ether_hdr) + outer_length);
                return outer.dst == far_end && internet_checksum(bytes_of(outer)) == 0 &&
                       is_routed(frame(n), out, next_hop_mac(0), bare);
            }};
}

const scenario row{"gre-encap", route_into_tunnel};

}  // namespace

}  // namespace fwd
