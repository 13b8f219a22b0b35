// The rows of cross-connects: one that leaves its frames alone, and one that changes their tag.
#include "controlplane/circuits.h"
#include "scenario.h"

namespace fwd {

namespace {

// The number of the frame picks its destination MAC. The tag goes in where the EtherType would be,
// and IPv4's EtherType follows it.
bench_frame tagged_frame(const cp_interface& in, u32 station, u16 vlan) {
    bench_frame frame = udp_frame(in, parse_ipv4("10.1.0.2"), sizeof(vlan_tag_st));
    header_at<ether_hdr>(frame.data()).dst = next_hop_mac(station);
    header_at<vlan_tag_st>(&frame[ether_type_offset]) = {be16(ETHERTYPE_VLAN), be16(vlan)};
    header_at<be16>(&frame[ether_type_offset + sizeof(vlan_tag_st)]).set(ETHERTYPE_IPV4);
    return frame;
}

// Between equal VLANs neither side gets a tag operation, so a frame must leave as it came. From 10
// to 20, the ingress pops the one tag and the egress pushes a tag of 20.
traffic between_vlans(bench_router& router, u16 from, u16 to) {
    constexpr u32 stations = 16;
    cp_interface &in = router.cp.add_vlan(router.in, from), &out = router.cp.add_vlan(router.out, to);
    cross_connect(router.cp, in, out);
    if (from != to) {
        set_ingress_tags(in, tag_operations(vlan_ops_st::pop_1_tag));
        set_egress_tags(out, tag_operations(vlan_ops_st::push_1_tag), {to});
    }
    return {stations, [&in, from](u32 n) { return tagged_frame(in, n, from); },
            [&in, to](u32 n, bytes_view sent) {
                // The same function builds what is offered and what is expected, so the two differ
                // in the VLAN alone. The last bytes are not compared, since start_traffic writes
                // the frame's number over them.
                const bench_frame expected = tagged_frame(in, n, to);
                return std::ranges::equal(sent,
                                          bytes_view(expected).first(expected.size() - frame_number_bytes));
            }};
}

const scenario plain{"xconnect", [](bench_router& router) { return between_vlans(router, 10, 10); }};
const scenario retagging{"xconnect-tags", [](bench_router& router) { return between_vlans(router, 10, 20); }};

}  // namespace

}  // namespace fwd
