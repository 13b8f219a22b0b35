/*
 * Cuts an IPv4 packet longer than its adjacency's MTU into fragments and sends each in a frame of
 * its own. `can_fragment` must have answered true first, since `send_fragments` repeats none of
 * its tests but relies on a header without options and a large enough MTU. Payload is read from
 * the original packet throughout, so that packet ends only after the loop.
 */
#include "dplane/ip/egress/fragment.h"

#include "dplane/callouts/ip_egress.h"
#include "dplane/ip/egress/rewrite.h"
#include "dplane/ip/egress/second_half.h"

namespace fwd {

namespace {

// Keeps `room` in `send_fragments` at 365 or more (385 less the 20-byte header), so the
// subtraction cannot wrap and `full` is never 0.
constexpr u32 min_fragmenting_mtu = 385;
// The IPv4 offset field counts in units of 8 bytes, so every fragment but the last must carry a
// multiple of 8.
constexpr u32 offset_unit = 8;

void send_ipv4_egr_fragment(env_t env, const ipv4_hdr_st& header, const u8* payload, u32 offset) {
    count(env, counter::fragments_sent);
    // The bare Ethernet length holds because `can_fragment` refuses VLAN tags, satellite ports and
    // PPPoE adjacencies.
    env->l2_hdr_len = sizeof(ether_hdr);
    env->l2_frame_len = sizeof(ether_hdr) + header.packet_length();
    if (take_egr_port(env) || admit_to_queue(env)) return;

    count_pair(env, adjacency_stats_ptr<ipv4_family>(env->tx_adj), header.packet_length());
    count_pair(env, env->egr_uidb[uidb_egr_st::stats_p], env->l2_frame_len);
    const bytes_view eth = plat_line_hdr_write(env, env->tx_adj[txadj_f::dest_mac], ETHERTYPE_IPV4);
    const u32 carried = header.packet_length() - sizeof header;
    set_line(env, env->egr_port_id, env->queue_id);
    npu_xmit_pkt_keep_gpm(env, {eth, bytes_of(header), payload, carried}, DISP_TO_LINE, offset);
}

}  // namespace

bool can_fragment(env_t env, const ipv4_hdr_st& ip) {
    using f = egr_l3_f;
    const bool plain_packet = ip.header_length() == sizeof ip && !ip.is_fragment() &&
                              !(ip.fragment.value() & ip.dont_fragment) && !env->inject_flags.injected_pkt;
    const bool plain_interface =
        !has_egress_features<ipv4_family>(env->egr_uidb) &&
        !any_set(env->egr_uidb, f::vlan_tag1_en, f::fast_ext_req, f::ext_req, f::bundle_int);
    if (!plain_packet || !plain_interface || env->flags.skip_xmit) return false;
    if (env->tx_adj[txadj_f::pppoe_adj] || env->tx_adj[txadj_f::l3_mtu] < min_fragmenting_mtu) return false;

    const egress_port_st* const port = table_entry<EGR_PORT_STR>(env->egr_port_id);
    return port && !(*port)[egress_port_st::satellite_port_flag];
}

void send_fragments(env_t env, const ipv4_hdr_st& ip, u32 length) {
    const u32 room = env->tx_adj[txadj_f::l3_mtu] - sizeof ip, total = length - sizeof ip;
    const u32 full = room / offset_unit * offset_unit;
    for (u32 offset = 0, carried; offset < total; offset += carried) {
        // The last two share what is left, so that neither is tiny.
        const u32 left = total - offset, half = (left / 2 + offset_unit - 1) / offset_unit * offset_unit;
        // With `length` 3000 and an MTU of 1500, the 2980 payload bytes go as 1480, 752 and 748.
        carried = left <= room ? left : std::min(full, half);

        ipv4_hdr_st header = ip;
        if (carried < left) header.fragment.set(header.fragment.value() | header.more_fragments);
        ipv4_set_fo(header, offset / offset_unit);
        header.total_length.set(sizeof header + carried);
        // Must come last: the checksum covers the flags, offset and length set above.
        header.compute_checksum();
        send_ipv4_egr_fragment(env, header, start_of(ip) + sizeof ip, offset);
    }
    drop_packet(env, counter::fragment_processing);
}

}  // namespace fwd
