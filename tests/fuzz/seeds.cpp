// The frames that the router's tests send, one of each kind that the fuzz router is programmed for.
#include "fuzz/fuzz_router.h"
#include "wire/ip.h"

namespace fwd {

namespace {

frame_bytes ipv6(const std::string& source, const std::string& destination, u8 next,
                 const frame_bytes& payload) {
    return frame_bytes{0x60, 0, 0, 0, u8(payload.size() >> 8), u8(payload.size()), next, 64} +
           parse_ipv6(source) + parse_ipv6(destination) + payload;
}

frame_bytes srh(u8 next, u8 left, const std::vector<std::string>& list) {
    frame_bytes bytes{next, u8(2 * list.size()), 4, left, u8(list.size() - 1), 0, 0, 0};
    for (const std::string& segment : list) bytes = bytes + parse_ipv6(segment);
    return bytes;
}

}  // namespace

std::vector<frame_bytes> frame_seeds() {
    FuzzRouter& r = router();
    cp_interface &port0 = r.port(0), &port3 = r.port(3);
    const frame_bytes v4 = ip_udp("10.0.0.2", "10.1.0.2"), v6 = ip_udp("2001:db8::2", "2001:db8:1::2");
    const frame_bytes inner = ethernet({2, 0, 0, 0, 0, 0xa1}, {2, 0, 0, 0, 0, 0xa2}, ETHERTYPE_IPV4, v4);
    const auto tagged = [&](u16 vlan, const frame_bytes& frame) {
        return ethernet(broadcast_mac, {2, 0, 0xaa, 0, 0, 1}, ETHERTYPE_IPV4, frame, {{vlan}});
    };
    const std::vector<std::pair<u32, frame_bytes>> frames = {
        {0, arriving(port0, v4)},
        {0, arriving(port0, v6)},
        {0, udp(port0, "10.0.0.2", "10.2.0.2", {.ttl = 1})},
        {0, arriving(port0, ip_tcp("10.0.0.2", "10.0.0.1", {.dst_port = 179, .tcp_flags = 0x02}))},
        {0, arriving(port0, ip_udp("10.0.0.2", "10.1.0.2", {.dst_port = 53}))},
        {0, arriving(port0, ip_udp("10.0.0.2", "10.1.0.2", {.tos = 40, .fragment = 0x2000}))},
        {0, arriving(port0, ip_udp("10.0.0.2", "10.1.0.2", {.router_alert = true}))},
        {0, arriving(port0, ip_udp("2001:db8::2", "2001:db8::1", {.dst_port = 9}))},
        {0, udp(port0, "10.0.0.2", "10.3.0.2")},
        {0, udp(port0, "10.0.0.2", "10.4.0.2")},
        {0, udp(port0, "10.0.0.2", "10.6.0.2")},
        {0, udp(port0, "10.0.0.2", "10.7.0.2")},
        {0, arriving(port0, ip_udp("2001:db8::2", "2001:db8:3::2", {.payload = counting_bytes(1400)}))},
        {0, arriving(port0, labelled({{100}}, v4), {.type = ETHERTYPE_MPLS})},
        {0, arriving(port0, labelled({{500, 1}}, v6), {.type = ETHERTYPE_MPLS})},
        {0, arriving(port0, labelled({{100}, {500}}, v4), {.type = ETHERTYPE_MPLS})},
        {0, ethernet({1, 0, 0x5e, 1, 1, 1}, neighbour, ETHERTYPE_IPV4, ip_udp("10.0.0.1", "232.129.1.1"))},
        {0, ethernet({0x33, 0x33, 1, 2, 3, 4}, neighbour, ETHERTYPE_IPV6,
                     ip_udp("2001:db8::1", "ff0e::102:304"))},
        {0, arriving(port0,
                     ipv6("2001:db8::2", "fc00:0:100::", 43, srh(IP_PROTO_IPV4, 0, {"fc00:0:100::"}) + v4))},
        {0, arriving(port0, ipv6("2001:db8::2", "fc00:0:200::", 43,
                                 srh(17, 1, {"2001:db8:1::2", "fc00:0:200::"}) +
                                     ip_udp("2001:db8::2", "2001:db8:1::2")))},
        {0, ethernet(broadcast_mac, neighbour, ETHERTYPE_ARP,
                     from_hex("0001 0800 0604 0001 0200 0000 ee01 0a00"
                              "0002 0000 0000 0000 0a00 0001"))},
        {3, arriving(port3, ip_raw("198.51.100.1", "192.0.2.1", IP_PROTO_GRE,
                                   {.payload = from_hex("2000 0800 0000 0007") + v4}))},
        {3, arriving(port3, ip_raw("198.51.100.2", "192.0.2.1", IP_PROTO_IPV6, {.payload = v6}))},
        {3, udp(port3, "198.51.100.1", "192.0.2.1",
                {.dst_port = 4789, .payload = from_hex("08000000 00000500") + inner})},
        {2, tagged(10, v4)},
        {3, tagged(10, ip_udp("10.7.0.2", "10.0.0.2"))},
        {2, tagged(20, v6)},
        {1, arriving(r.port(1), ip_udp("10.1.0.2", "10.0.0.2"))},
        {0, udp(port0, "10.0.0.2", "10.8.0.2")},
        {0, udp(port0, "10.0.0.2", "10.9.0.2")},
        {0, udp(port0, "10.0.0.2", "10.1.0.9", {.tos = 48, .payload = counting_bytes(600)})},
        {2, ethernet({2, 0, 0, 0, 0, 1}, {2, 0, 0, 0, 0, 2}, ETHERTYPE_IPV4, v4, {{30}})},
        {0, arriving(port0, labelled({{901}}, from_hex("0000 0000") + inner), {.type = ETHERTYPE_MPLS})},
        {3, arriving(port3, ip_tcp("198.51.100.3", "10.1.0.7"))},
    };
    std::vector<frame_bytes> seeds;
    for (const auto& [port, frame] : frames) seeds.push_back(fuzz_record_bytes(u8(port), frame));
    return seeds;
}

}  // namespace fwd
