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

}  // namespace

}  // namespace fwd
