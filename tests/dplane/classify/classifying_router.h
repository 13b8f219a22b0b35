// A router that forwards from port0 to port1, and one flow of either IP version to try rules on.
#pragma once

#include "controlplane/classifiers.h"
#include "support/router.h"

namespace fwd {

// In both flows below the destination lies inside network and next_hop lies outside it, so a route
// to one does not cover the other.
struct test_flow {
    bool v6;
    std::string source, destination, network, next_hop, everywhere;

    frame_bytes packet(const packet_options& options = {}) const {
        return ip_udp(source, destination, options);
    }
};

inline const test_flow ipv4_flow{false, "10.0.0.2", "10.1.0.2", "10.1.0.0/16", "10.2.0.1", "0.0.0.0/0"};
inline const test_flow ipv6_flow{true,  "2001:db8::2", "2001:db8:1::2", "2001:db8:1::/48", "2001:db8:2::1",
                                 "::/0"};

inline void PrintTo(const test_flow& flow, std::ostream* out) { *out << flow.destination; }

class ClassifyingRouter : public Router {
protected:
    // Keeps a reference to the flow, so the argument must outlive the test, as the inline
    // constants and a test parameter do. The route is added in the body because out, a member, has
    // to be built first.
    explicit ClassifyingRouter(const test_flow& of = ipv4_flow) : flow(of) { cp.route(flow.network, out); }

    template <class T>
    T either(T for_ipv4, T for_ipv6) const {
        return flow.v6 ? for_ipv6 : for_ipv4;
    }

    outcome route(const frame_bytes& what) { return send(port0, arriving(port0, what)); }
    // Expects the packet on port1 as hop() leaves it. For a marking test, pass the packet with the
    // mark already in it.
    auto Routed(const frame_bytes& what) const { return Sent(port1, leaving(port1, hop(what))); }

    // Must stay above packet, whose initializer reads it.
    const test_flow& flow;
    const frame_bytes packet = flow.packet();
    const cp_path out = cp.path(port1, neighbour);
};

// For either version, with the rules where the flow comes in or where it goes out.
class EitherWay : public testing::WithParamInterface<std::tuple<test_flow, direction>>,
                  public ClassifyingRouter {
protected:
    EitherWay() : ClassifyingRouter(std::get<test_flow>(GetParam())) {}

    const direction way = std::get<direction>(GetParam());
    const bool inbound = way == direction::in;
    // Bound once, from inbound, which itself comes from way; the three have to keep this order.
    cp_interface& interface = inbound ? port0 : port1;
};

// Runs a suite four times, two flows by two directions, under names such as IPv6Out. The name
// function reads the tuple by position, so the order inside Combine matters.
#define FOR_EITHER_WAY(suite)                                                                        \
    INSTANTIATE_TEST_SUITE_P(, suite,                                                                \
                             testing::Combine(testing::Values(ipv4_flow, ipv6_flow),                 \
                                              testing::Values(direction::in, direction::out)),       \
                             [](const auto& which) {                                                 \
                                 return std::string(std::get<0>(which.param).v6 ? "IPv6" : "IPv4") + \
                                        (std::get<1>(which.param) == direction::in ? "In" : "Out");  \
                             })

}  // namespace fwd
