// Copies that leave inside something else: a multipoint GRE tunnel, or a pseudowire that ends here.
#include "dplane/entries.h"
#include "dplane/family.h"
#include "dplane/gre/gre.h"
#include "dplane/ip/egress/chain.h"
#include "dplane/ip/egress/rewrite.h"
#include "dplane/line.h"
#include "dplane/mpls/pseudowire/replica.h"
#include "dplane/multicast/copy.h"
#include "dplane/multicast/mvpn.h"
#include "npu/tail.h"
#include "tables/inject/physical.h"

namespace fwd {

namespace {

using ole_f = ipmc_ol_entry_st;
using pit_f = hvx_pit_entry_st;

// The frame that the pseudowire carries, as from the port of the head-end's interface. Without an answer,
// the copy has been dropped.
template <class Family>
u8* prepend_ethernet(const multicast_copy<Family>& copy) {
    const auto& [env, ip, ip_len, ole] = copy;
    // One lookup feeds the next: the interface gives the port, and the port gives the source MAC
    // written below. If the port cannot be taken, no room is opened and the caller gets null.
    read_entry<EGR_UIDB_STR>(ole[ole_f::olist_type::pwhe::uidb_index], env->egr_uidb);
    env->egr_port_id = env->egr_uidb[uidb_egr_st::port_id];
    u8* const frame = take_egr_port(env) ? nullptr : prepend(env, start_of(ip), sizeof(ether_hdr));
    if (frame)
        header_at<ether_hdr>(frame) = {group_mac(ip.dst), env->egr_port[egress_port_st::if_mac],
                                       be16(Family::ether_type)};
    return frame;
}

}  // namespace

// The transport is IPv4, whatever the copy is.
template <class Family>
void process_mogre(const multicast_copy<Family>& copy) {
    using key_f = hvx_pit_key_st;
    const auto& [env, ip, ip_len, ole] = copy;
    if (tail_pending(env, tail_proc_span))  // a mirror shows a frame, though the tunnel takes none
        plat_line_hdr_write(env, group_mac(ip.dst), Family::ether_type);

    const hvx_pit_entry_st* const tunnel =
        hash_find<PRRT_PIT_STR>(key_f{}
                                    .set(key_f::output_if_handle, ole[ole_f::olist_type::gre::output_ifh])
                                    .set(key_f::packet_type, ole[ole_f::olist_type::gre::pak_type]));
    // The limit itself still passes: with an l3_mtu of 1476, a packet of 1476 bytes goes on and
    // one of 1477 is punted for fragmentation. A missing tunnel is dropped.
    if (!tunnel || ip_len > (*tunnel)[pit_f::l3_mtu]) {
        tunnel ? punt_for_egr_fragment(copy) : drop_packet(env, counter::pre_route_pit_lookup_missed);
        return;
    }
    // Has to run before the packet is handed to the GRE pass, while it is still without tunnel
    // headers.
    do_tail_processing(env, Family::multicast_egress_pipeline);  // of the bare copy

    // A reference into `env`, so filling it in is what passes the parameters to
    // gre_encap_copy_egr. The hash is that of the copy, computed before the tunnel hides its
    // addresses.
    multipass_param_t& next = env->multipass_param;
    next.entry_code = GRE_V4_ENCAP_EGR;
    next.gre_encap_egr = gre_parameters(*tunnel);
    next.gre_encap_egr.hash = env->l3_raw_hash;
    set_payload(env, next.gre_encap_egr, dplane_family<Family>::gre_payload, start_of(ip), ip_len);
    // Counts the size on the wire of the tunnel: 1476 bytes of IP count as 1500 with the 24 bytes
    // of IPv4 and GRE headers.
    count_pair(env, (*tunnel)[pit_f::gre::unicast_stats_index], ip_len + sizeof(mdt_hdr_st));
    gre_encap_copy_egr(env);
}

template <class Family>
void process_ipmc_egr_pwhe(const multicast_copy<Family>& copy) {
    const auto& [env, ip, ip_len, ole] = copy;
    copy.count_on_entry(OLE_FORWARDED);
    env->flags.use_ps_raw_hash = true;
    // The hash comes from the list entry instead of the packet, and the flag above tells later
    // steps to use it. It must be in place before the replica is sent.
    env->l3_raw_hash = ole[ole_f::olist_type::pwhe::vc_hash];
    // With pwhe_vc11 the pseudowire carries the bare IP packet; otherwise it carries a frame and
    // needs an Ethernet header in front.
    u8* const payload = ole[ole_f::pwhe_vc11] ? start_of(ip) : prepend_ethernet(copy);
    if (!payload) return;
    using f = struct ole_f::olist_type::pwhe;
    // The length is measured from the payload's start, so it includes the Ethernet header when
    // there is one.
    mpls_egr_pwhe_replica(env,
                          {payload, u32(env->length_from(payload)), ole[f::vc_label],
                           bool(ole[ole_f::pwhe_cw]), no_fabric_header},
                          label_ufib_leaf_index(ole[f::internal_label][mpls_label_st::label], false),
                          egr_pass::pwhe_encap);
    // Reached only by a copy that was handed on; the early return above leaves the flag as it was.
    env->flags.ipmc_special_ole = true;
}

#define INSTANCES(F)                                       \
    template void process_mogre(const multicast_copy<F>&); \
    template void process_ipmc_egr_pwhe(const multicast_copy<F>&);
FWD_FOR_EACH_FAMILY(INSTANCES)
#undef INSTANCES

}  // namespace fwd
