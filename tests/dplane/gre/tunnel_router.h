// A router with the near end of tunnels, whose far end lies behind port1. Each test runs over both
// transports.
#pragma once

#include "controlplane/gre.h"
#include "controlplane/mpls.h"
#include "support/router.h"
#include "wire/ip.h"

namespace fwd {

using enum counter;

class TunnelRouter : public Router, public testing::WithParamInterface<bool> {
protected:
    static bool over_ipv6() { return GetParam(); }
    template <class T>
    static T either(T for_ipv4, T for_ipv6) {
        return over_ipv6() ? for_ipv6 : for_ipv4;
    }

    tunnel_options ends(std::optional<u32> key = {}) const { return {here, there, key}; }

    // A tunnel that 10.1.0.0/16 and 2001:db8:1::/48 are routed into.
    cp_tunnel routed_tunnel(const tunnel_options& options) {
        const cp_tunnel tunnel = add_tunnel(cp, options);
        cp.route("10.1.0.0/16", std::vector{tunnel.path});
        cp.route("2001:db8:1::/48", std::vector{tunnel.path});
        return tunnel;
    }

    // What the far end is to get.
    frame_bytes outer(const frame_bytes& payload, u8 tos = 0, u8 protocol = IP_PROTO_GRE,
                      bool df = true) const {
        return ip_raw(here, there, protocol,
                      {.ttl = 255, .tos = tos, .payload = payload, .fragment = u16(df ? 0x4000 : 0)});
    }

    // That packet alone leaves by port1, under these labels and with any identification.
    testing::Matcher<const outcome&> Tunnels(const frame_bytes& packet,
                                             const std::vector<test_label>& labels = {}) const {
        const link_options link{.type = u16(labels.empty() ? 0 : ETHERTYPE_MPLS)};
        const size_t at = sizeof(ether_hdr) + 4 * labels.size();
        return testing::ResultOf(
            [=](outcome result) { return without_id(std::move(result), at); },
            Sent(port1, without_ip_id(leaving(port1, labelled(labels, packet), link), at)));
    }

    static outcome without_id(outcome result, size_t ip_at) {
        for (sent_frame& frame : result.sent) frame.bytes = without_ip_id(frame.bytes, ip_at);
        return result;
    }

    const std::string here = either("192.0.2.1", "2001:db8:a::1"),
                      there = either("198.51.100.1", "2001:db8:b::1");
    const frame_bytes v4 = ip_udp("10.0.0.2", "10.1.0.2", {.tos = 0xb8}),
                      v6 = ip_udp("2001:db8::2", "2001:db8:1::2", {.tos = 0x48});
    const frame_bytes gre_v4 = from_hex("0000 0800"), gre_v6 = from_hex("0000 86dd"),
                      gre_mpls = from_hex("0000 8847");
    cp_path uplink = cp.path(port1, neighbour);
};

#define OVER_BOTH_TRANSPORTS(suite)                    \
    INSTANTIATE_TEST_SUITE_P(, suite, testing::Bool(), \
                             [](const auto& which) { return which.param ? "IPv6" : "IPv4"; })

}  // namespace fwd
