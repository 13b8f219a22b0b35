// The row of label switching: sixteen labels, each swapped for that of its own next hop.
#include "controlplane/mpls.h"

#include "scenario.h"
#include "wire/mpls.h"

namespace fwd {

namespace {

constexpr u32 labels = 16, first_label = 1000, first_output_label = 2000;

bench_frame labelled_frame(const cp_interface& in, u32 label, u8 ttl) {
    bench_frame frame = udp_frame(in, parse_ipv4("10.1.0.2"), sizeof(mpls_hdr_st));
    header_at<ether_hdr>(frame.data()).type.set(ETHERTYPE_MPLS);
    header_at<mpls_hdr_st>(&frame[sizeof(ether_hdr)]) = mpls_hdr_st::make(label, 0, true, ttl);
    return frame;
}

traffic swap_labels(bench_router& router) {
    control_plane& cp = router.cp;
    const cp_interface &in = router.in.set(uidb_ing_l3_st::mpls_en_bit, 1), &out = router.out;
    for (u32 n = 0; n < labels; ++n) {
        const auto hop =
            labelled_hop(cp, cp.path(out, next_hop_mac(n)), first_label + n, {first_output_label + n});
        bind_label(cp, first_label + n, switching_leaf(cp, {hop}));
    }
    return {labels, [&in](u32 n) { return labelled_frame(in, first_label + n, 64); },
            [&in, &out](u32 n, bytes_view sent) {
                bench_frame swapped = labelled_frame(in, first_output_label + n, 63);
                header_at<ether_hdr>(swapped.data()) = {next_hop_mac(n), out.port->mac, be16(ETHERTYPE_MPLS)};
                return std::ranges::equal(sent,
                                          bytes_view(swapped).first(swapped.size() - frame_number_bytes));
            }};
}

const scenario mpls_swap{"mpls-swap", swap_labels};

// The sixteen plain routes of "ipv4", and one frame in eight to a route whose next hop pushes a label, which
// the egress stage does: a frame of flows that go by the passes and flows that take both stage nodes.
traffic route_some_into_labels(bench_router& router) {
    constexpr u32 plain = 16, every = 8, label = 3000;
    const mac_addr_t labelled_mac = next_hop_mac(plain);
    const cp_interface &in = router.in, &out = router.out;
    const auto hop = labelled_hop(router.cp, router.cp.path(out, labelled_mac), 900, {label});
    bind_label(router.cp, 900, switching_leaf(router.cp, {hop}));
    router.cp.route("10.9.0.0/16", router.cp.leaf_over({hop}));
    const traffic routed = route_sixteen_ipv4(router);
    const auto labelled = [](u32 n) { return n % every == every - 1; };
    const auto into_labels = [&in](u32 n) { return udp_frame(in, be32(0x0a090000 + n)); };  // 10.9.0.n
    return {
        plain * 2,
        [=](u32 n) {
            return labelled(n) ? into_labels(n) : routed.frame(n / every * (every - 1) + n % every);
        },
        [=, &out](u32 n, bytes_view sent) {
            if (!labelled(n)) return routed.is_right(n / every * (every - 1) + n % every, sent);
            const bench_frame frame = into_labels(n);
            auto ip = header_at<ipv4_hdr_st>(&frame[sizeof(ether_hdr)]);
            --ip.ttl;
            ip.compute_checksum();
            std::vector<u8> expected;
            const auto append = [&](bytes_view bytes) {
                expected.insert(expected.end(), bytes.begin(), bytes.end());
            };
            append(bytes_of(ether_hdr{labelled_mac, out.port->mac, be16(ETHERTYPE_MPLS)}));
            append(bytes_of(mpls_hdr_st::make(label, 0, true, 255)));  // the label's TTL is not the packet's
            append(bytes_of(ip));
            append(bytes_view(frame)
                       .subspan(sizeof(ether_hdr) + sizeof ip)
                       .first(frame.size() - sizeof(ether_hdr) - sizeof ip - frame_number_bytes));
            return std::ranges::equal(sent, expected);
        }};
}

const scenario mixed{"ipv4-mixed", route_some_into_labels};

}  // namespace

}  // namespace fwd
