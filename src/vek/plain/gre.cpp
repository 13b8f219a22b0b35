#include "vek/plain/gre.h"

#include "dplane/family.h"
#include "dplane/gre/gre.h"
#include "dplane/ip/egress/chain.h"
#include "dplane/ip/egress/way.h"
#include "npu/route.h"

namespace fwd {

namespace {

using transport = ipv4_family;

// The tunnel's interface, where the payload's pass meets the tunnel plainly by its adjacency: one that
// leads nowhere but into the tunnel, over IPv4, with no session of its own; the payload within its MTU; an
// interface that is up and no bundle, whose port, with it, asks nothing of the features. Null if not.
template <class Family>
FWD_INLINE const uidb_egr_st* plain_tunnel_interface(const txadj_fields_st& tunnel, u32 length) {
    using f = txadj_f;
    if (!is_tunnel(tunnel) || !within_mtu(tunnel, length) ||
        any_set(tunnel, f::invalid, f::tx_adj_null0, f::tx_punt, f::tx_drop, f::pwhe, f::pppoe_adj,
                f::gre_ipv6_transport))
        return nullptr;
    const uidb_egr_st* const interface = table_entry<EGR_UIDB_STR>(tunnel[f::uidb_index]);
    if (!interface || !is_line_up(*interface) || is_bundle(*interface)) return nullptr;
    const egress_port_st* const port = table_entry<EGR_PORT_STR>((*interface)[uidb_egr_st::port_id]);
    return port && is_plain_egress<Family>(*interface, *port) ? interface : nullptr;
}

// The adjacency to which the tunnel's pass takes the outer packet plainly from the far end's leaf: a leaf
// with no exception, not recursive, that names its adjacency or leads to it by a next hop, of those that
// `hash` chooses, that would ask nothing of a routed packet and has no local label. Null if there is none
// such.
FWD_INLINE const txadj_fields_st* plain_transport_adjacency(u32 leaf_index, u32 hash) {
    const ip_ufib_leaf_st* const leaf = leaf_index ? table_entry<IP_LEAF_STR>(leaf_index) : nullptr;
    if (!leaf || leaf->has_exception() || (*leaf)[leaf_f::recursive]) return nullptr;
    const egr_way way = find_egr_way(*leaf, leaf_index, hashed_members(hash));
    const nrldi_st* const hop = way.path.hop.nrldi;
    if (!(*leaf)[leaf_f::fast_switch] &&
        (!hop || !is_plain_next_hop(egr_pass::ipv4, *hop) || (*hop)[nrldi_f::local_label_valid]))
        return nullptr;
    return way.path.hop.tx_adj;
}

}  // namespace

template <class Family>
bool sent_through_tunnel(env_t env, vlib_buffer_t& buffer, typename Family::header& ip,
                         const txadj_fields_st& tunnel, plain_egress& way) {
    u8* const payload = start_of(ip);
    const u32 length = ip.packet_length();
    const uidb_egr_st* const interface = plain_tunnel_interface<Family>(tunnel, length);
    if (!interface) return false;

    // The payload's pass takes the tunnel's parameters, and the hash, for the tunnel's.
    gre_encap_egr_param_st& params = env->multipass_param.gre_encap_egr;
    read_gre_encap_egr(env, tunnel, dplane_family<Family>::unicast_pass, payload, length, params);

    // The tunnel's pass looks the far end up in the tunnel's VRF, where the ingress stage left its leaf.
    using memo = lookup_memo<transport, memo_slot::forward>;
    vek_vnet_buffer_st& metadata = env->metadata();
    const gre_endpoints<transport> ends = *endpoints_of<transport>(env, params);
    const bool held = memo::holds(metadata, params.vrf_id, ends.dst);
    const u32 leaf_index =
        held ? metadata.fwd_leaf_index : lookup_source<transport>(env, params.vrf_id, ends.dst);
    const txadj_fields_st* const adjacency = plain_transport_adjacency(leaf_index, params.hash);

    // The outer headers go in front of the payload, and the fabric header out of their way.
    const u32 outer_length = gre_encap_length<transport>(params);
    u8* const outer = payload - outer_length;
    if (!adjacency || !fits_in_front(buffer, payload, fab_f::uni::layout.length + outer_length) ||
        !find_plain_egress<transport>(env, buffer, outer, *adjacency, outer_length + params.payload_length, 0,
                                      way))
        return false;

    // What the payload's pass counts, as the tunnel's adjacency and interface send it.
    count_pair(env, tunnel[txadj_f::adj_stats_index], length);
    count_egress_interface(env, *interface, ethernet_header_length(*interface) + length);
    // And the tunnel's.
    if (!held) remember_destination<transport>(metadata, params.vrf_id, ends.dst, leaf_index);
    env->flags.gre_encap_egr = true;
    gre_encap_build_headers<transport>(env, params, ends);
    send_plain_egress<transport>(env, buffer, outer, way);
    return true;
}
template bool sent_through_tunnel<ipv4_family>(env_t, vlib_buffer_t&, ipv4_hdr_st&, const txadj_fields_st&,
                                               plain_egress&);
template bool sent_through_tunnel<ipv6_family>(env_t, vlib_buffer_t&, ipv6_hdr_st&, const txadj_fields_st&,
                                               plain_egress&);

}  // namespace fwd
