/*
 * Sorts injects by packet type into three endings: the egress stage of a protocol, pre-routing, or
 * a punt. For the first, a constant table per protocol holds entry functions and counters, so that
 * one pair of send functions serves IPv4, IPv6 and MPLS. Both leave a fabric header at the front
 * of the packet before they call the stage.
 */
#include "dplane/inject/from_fabric.h"

#include "dplane/inject/convert.h"
#include "dplane/inject/preroute.h"
#include "dplane/inject/stamps.h"
#include "dplane/ip/egress/unicast.h"
#include "dplane/mpls/egress/unicast.h"
#include "dplane/multicast/egress.h"
#include "dplane/punt/injected.h"
#include "wire/inject_headers.h"

namespace fwd {

namespace {

// The ways into the egress stage of one protocol.
struct egress_path {
    void (*unicast)(env_t, bool add_timestamp);
    void (*multicast)(env_t);
    counter unicast_count, multicast_count;
    // Whether send_unicast offers the packet to the IP SLA handler at all.
    bool has_probes;
};

constexpr egress_path ipv4_path{ipv4_egr, ipmc_egr<ipv4_family>, counter::ipv4_from_fabric,
                                counter::ipv4_multicast_from_fabric, true};
constexpr egress_path ipv6_path{ipv6_egr, ipmc_egr<ipv6_family>, counter::ipv6_from_fabric,
                                counter::ipv6_multicast_from_fabric, false};
// Labelled multicast enters the IPv4 multicast egress, but under a counter of its own.
constexpr egress_path mpls_path{mpls_egr, ipmc_egr<ipv4_family>, counter::mpls_from_fabric,
                                counter::mpls_multicast_from_fabric, true};

void send_unicast(env_t env, const injected_packet& packet, const egress_path& path) {
    const punt_hdr_st& header = packet.header;
    const bool add_timestamp = header[punt_hdr_f::ts];
    // A handler that returns true has taken the packet over, and nothing here may touch it
    // afterwards. Both handlers run before the fabric header is written, because that may
    // overwrite the inject's headers, which they are given.
    if (path.has_probes && header[punt_hdr_f::flow_type] == ipsla_flow_type &&
        process_ipsla_inject(env, packet))
        return;
    if (add_timestamp && process_cmn_timing_inject(env, packet)) return;

    // `header` refers into the packet, so all that is wanted from it is read before
    // replace_inject_header copies the new bytes in.
    env->output_ifh = header[punt_hdr_f::output_if_handle];
    env->inject_flags.injected_pkt = true;
    replace_inject_header(env, packet.network_start(),
                          unicast_header_of(header, NPH_PUNT_INJECT)
                              .set(fab_f::uni::hop_count, header[punt_hdr_f::hop_count])
                              .set(fab_f::uni::md, header[punt_hdr_f::md]));
    count(env, path.unicast_count);
    path.unicast(env, add_timestamp);
}

// The feature header is the multicast fabric header, ready made.
void send_multicast(env_t env, const injected_packet& packet, const egress_path& path) {
    // The size must match exactly, as the packet is made to begin here and the egress stage reads
    // a whole multicast fabric header from it.
    if (packet.feature.size() != fab_f::mc::layout.length) return void(drop_malformed_inject(env));
    strip_to(env, packet.feature.data());
    count(env, path.multicast_count);
    path.multicast(env);
}

void send_on(env_t env, const injected_packet& packet, const egress_path& path) {
    if (packet.header[punt_hdr_f::is_multicast])
        send_multicast(env, packet, path);
    else
        send_unicast(env, packet, path);
}

// A PTP packet that the flow table had claimed says by its listener which family it is.
hvx_punt_reason ptp_reason(const punt_hdr_st& header) {
    constexpr u8 ipv6_listener = 31;
    const auto reason = hvx_punt_reason(header[punt_hdr_f::punt_reason]);
    // Only PUNT_IFIB is translated: with it, subreason 31 gives PUNT_PTP_IPV6 and any other
    // PUNT_PTP_IPV4. Other reasons pass as they came.
    if (reason != PUNT_IFIB) return reason;
    return header[punt_hdr_f::punt_subreason] == ipv6_listener ? PUNT_PTP_IPV6 : PUNT_PTP_IPV4;
}

void punt_to_this_card(env_t env, const punt_hdr_st& header) {
    const u8 type = header[punt_hdr_f::pkt_type];
    // This choice stands unless one of the types below replaces it. An LPTS packet without its BFD
    // bit keeps it too.
    hvx_punt_reason reason =
        header[punt_hdr_f::mbq_punt_or_l2snoop_orig] ? PUNT_RENDIX_LC_TO_MBQ : PUNT_RENDIX_RP_TO_LC_CPU;
    if (type == HVX_PKT_LPTS && header[punt_hdr_f::bfd_remote_punt]) {
        reason = PUNT_BFD_REMOTE;
    } else if (type == HVX_PKT_PTP_LAG || type == HVX_PKT_ING_CFM_LAG || type == HVX_PKT_EGR_CFM_LAG) {
        count(env, counter::bundle_offload_from_fabric);
        reason = type == HVX_PKT_PTP_LAG ? ptp_reason(header) : PUNT_CFM_CC;
    }
    punt_injected_packet(env, stage::egr, header, reason);
}

}  // namespace

void process_inject_from_fabric(env_t env, const injected_packet& packet) {
    switch (packet.header[punt_hdr_f::pkt_type]) {
    case HVX_PKT_IPV4: return send_on(env, packet, ipv4_path);
    case HVX_PKT_IPV6: return send_on(env, packet, ipv6_path);
    case HVX_PKT_MPLS: return send_on(env, packet, mpls_path);
    // OSI has no egress path in this table; the pre-route handler sends it by its output
    // interface.
    case HVX_PKT_OSI:
    case HVX_PKT_IPV4_PREROUTE:
    case HVX_PKT_IPV6_PREROUTE: return process_preroute(env, packet);
    default: punt_to_this_card(env, packet.header);
    }
}

}  // namespace fwd
