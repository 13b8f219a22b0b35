#include "vek/plain/gre.h"

#include <cstring>
#include <utility>

#include "dplane/family.h"
#include "dplane/gre/gre.h"
#include "dplane/ip/egress/chain.h"
#include "dplane/ip/egress/way.h"
#include "dplane/ip/ingress/chain.h"
#include "dplane/ip/ingress/route.h"
#include "dplane/qos/initial.h"
#include "npu/flow_hash.h"
#include "npu/route.h"

namespace fwd {

namespace {

// The `size` bytes at `in` copied to `out` by moves of 16 bytes, then of 8, 4, 2 and 1, in line: for some
// sizes and alignments the compiler makes a memcpy a string instruction (`rep movs`), slow to start for a
// few dozen bytes.
template <size_t size>
FWD_INLINE void copy_by_moves(u8* out, const u8* in) {
    if constexpr (size > 0) {
        constexpr size_t step = size >= 16 ? 16 : size >= 8 ? 8 : size >= 4 ? 4 : size >= 2 ? 2 : 1;
        u8 word __attribute__((vector_size(step)));
        __builtin_memcpy(&word, in, step);
        __builtin_memcpy(out, &word, step);
        copy_by_moves<size - step>(out + step, in + step);
    }
}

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

// ---- From the ingress stage on

// The receive adjacency by which the ingress stage's walk only enters a GRE tunnel over IPv4: none of its
// exceptions, bundle, head-end or other rack.
FWD_INLINE bool only_enters_tunnel(const entry_of<RX_ADJ_STR>& adjacency) {
    using f = rxadj_f;
    return adjacency[f::iptunl_adj] && adjacency[f::gre_adj] &&
           !any_set(adjacency, f::rx_drop, f::rx_punt, f::rp_destined, f::rx_adj_null0, f::rx_lag_adj,
                    f::pwhe, f::remote_rack, f::gre_ipv6_transport);
}

// The next hop that the payload's pass takes from `leaf` (of may_be_plain_gre_head_end) by `hash`, if it
// asks nothing of the packet, nor names its adjacency by an index, and its receive adjacency only enters a
// tunnel. Besides the entries it reads only the flags of the packet just started, which are clear.
template <class Family>
FWD_INLINE bool enters_tunnel_plainly(env_view env, const ip_ufib_leaf_st& leaf, u32 hash) {
    constexpr ing_fwd_thread_st thread = ing_thread::unicast<Family>;
    const u8 size = leaf[leaf_f::ecmp_size];
    const nrldi_st* const hop = table_entry_view<NR_LDI_STR>(
        leaf[leaf_f::nr_fwd::nrldi_ptr] + ecmp_member(hash_get_base_nrldi_bits(hash), size));
    if (!hop || !is_plain_ing_next_hop(env, thread, *hop) || (*hop)[nrldi_f::nh_id_valid]) return false;
    const auto* const rx_adj = table_entry_view<RX_ADJ_STR>((*hop)[nrldi_f::non_te::rx_adj_ptr]);
    return rx_adj && only_enters_tunnel(*rx_adj);
}

// Whether the tunnel's pass at ingress takes the outer packet plainly across the fabric from the far end's
// leaf by `hash`: a leaf with no exception, not recursive, that names its adjacency or leads by a next hop
// that asks nothing to a plain receive adjacency, where the walk writes a unicast header.
FWD_INLINE bool crosses_to_far_end(env_view env, u32 leaf_index, u32 hash) {
    constexpr ing_fwd_thread_st thread = ing_thread::gre_encap<transport>;
    const ip_ufib_leaf_st* const leaf = leaf_index ? table_entry_view<IP_LEAF_STR>(leaf_index) : nullptr;
    if (!leaf || leaf->has_exception() || any_set(*leaf, leaf_f::recursive, leaf_f::r_no_labels))
        return false;
    if (is_folded_leaf(*leaf, leaf_by_nhindex(thread, *leaf))) return !has_folded_exception(*leaf);
    const u8 size = (*leaf)[leaf_f::ecmp_size];
    if (size == 0 || (*leaf)[leaf_f::nr_fwd::sub_lag_hash_en]) return false;
    const nrldi_st* const hop = table_entry_view<NR_LDI_STR>(
        (*leaf)[leaf_f::nr_fwd::nrldi_ptr] + ecmp_member(hash_get_base_nrldi_bits(hash), size));
    if (!hop || !is_plain_ing_next_hop(env, thread, *hop)) return false;
    const auto* const rx_adj = table_entry_view<RX_ADJ_STR>((*hop)[nrldi_f::non_te::rx_adj_ptr]);
    return rx_adj && is_plain_rx_adj(*rx_adj);
}

// ---- Both ways in

// What the passes do to a packet that the tunnel of `tunnel` takes, whose parameters are in `params`, as
// they do it, once it is known to be sent: the counts of the payload's pass, as the tunnel's adjacency and
// interface send it; the memo of the far end, unless it `held` that; and the outer headers in front of
// `ip`, sent by their way out, `way`, and counted there. Not `Counted`, the counts are left to the caller.
template <class Family, bool Counted = true>
FWD_INLINE void send_through(env_t env, vlib_buffer_t& buffer, typename Family::header& ip,
                             const plain_tunnel_way& tunnel, const gre_encap_egr_param_st& params, bool held,
                             const plain_egress& way) {
    if constexpr (Counted) {
        const u32 length = ip.packet_length();
        count_pair(env, (*tunnel.adjacency)[txadj_f::adj_stats_index], length);
        count_egress_interface(env, *tunnel.interface, ethernet_header_length(*tunnel.interface) + length);
    }
    const gre_endpoints<transport> ends = *endpoints_of<transport>(env, params);
    if (!held)
        remember_destination<transport>(env->metadata(), params.vrf_id, ends.dst, tunnel.far_end_leaf_index);
    env->flags.gre_encap_egr = true;
    gre_encap_build_headers_from(env, params, tunnel.outer);
    u8* const outer = start_of(ip) - tunnel.outer.length;
    if constexpr (Counted)
        send_plain_egress<transport>(env, buffer, outer, way);
    else
        send_plain_egress_uncounted<transport>(env, buffer, outer, way);
}

// The tunnel's part of both ways in: whether the payload's pass at egress meets the tunnel plainly, and the
// tunnel's pass, which follows the far end's route by `hash`, takes the outer packet plainly too. `crosses`
// says whether the far end's leaf, at the index that it is given, asks anything more of the packet. What it
// found of the tunnel is then in `found`, whether the memo `held` the far end, and the outer packet's way
// in `way`. `crosses` is given the view, so that it reads as this does.
template <class Family, class Crosses>
FWD_INLINE bool finds_through(env_view env, const vlib_buffer_t& buffer, const typename Family::header& ip,
                              const txadj_fields_st& tunnel, u32 hash, Crosses crosses,
                              plain_tunnel_way& found, bool& held, plain_egress& way) {
    const u8* const payload = start_of(ip);
    const u32 length = ip.packet_length();
    const uidb_egr_st* const interface = plain_tunnel_interface<Family>(tunnel, length);
    if (!interface) return false;

    // The payload's pass takes the tunnel's parameters, and the hash, for the tunnel's: kept in what is
    // found, not where the passes keep them.
    gre_encap_egr_param_st params;
    read_gre_encap_egr(env, tunnel, dplane_family<Family>::unicast_pass, payload, length, hash, params);

    // The tunnel's pass looks the far end up in the tunnel's VRF, where the ingress stage left its leaf.
    using memo = lookup_memo<transport, memo_slot::forward>;
    const vek_vnet_buffer_st& metadata = env.metadata();
    const gre_endpoints<transport> ends = *endpoints_of<transport>(env, params);
    held = memo::holds(metadata, params.vrf_id, ends.dst);
    const u32 leaf_index =
        held ? metadata.fwd_leaf_index : lookup_source<transport>(env, params.vrf_id, ends.dst);
    const txadj_fields_st* const adjacency = plain_transport_adjacency(leaf_index, params.hash);

    // The outer headers go in front of the payload, and the fabric header out of their way.
    const u32 outer_length = gre_encap_length<transport>(params);
    if (!adjacency || !crosses(env, leaf_index) ||
        !fits_in_front(buffer, payload, fab_f::uni::layout.length + outer_length) ||
        !find_plain_egress<transport>(env, buffer, payload - outer_length, *adjacency,
                                      outer_length + params.payload_length, 0, way))
        return false;
    found = {.adjacency = &tunnel,
             .interface = interface,
             .far_end_leaf_index = leaf_index,
             .params = params,
             .outer = gre_ipv4_outer_of(params, ends),
             .length = 0};
    return true;
}

// The same, for a later packet of a way whose every packet takes the path that `tunnel` and `leaf_way` keep:
// what the packet adds to it, its length within both MTUs, its queue and the room in front of it, and then
// the same effects, but that the counts are added up in the two, for the frame (plain_ways::count).
template <class Family, class Ingress>
FWD_INLINE bool sent_steadily(env_t env, vlib_buffer_t& buffer, typename Family::header& ip,
                              plain_leaf_way& leaf_way, plain_tunnel_way& tunnel, plain_egress& way,
                              Ingress ingress) {
    using memo = lookup_memo<transport, memo_slot::forward>;
    u8* const payload = start_of(ip);
    const u32 length = ip.packet_length();
    const u32 outer_length = tunnel.outer.length;
    // The way's own, whose length each packet sets, as the plain routed way's.
    plain_egress& egress = leaf_way.egress;
    // In front of the outer headers, room for the fabric header and for the outer packet's Layer 2 header:
    // both in one test, from the payload.
    const size_t room = outer_length + plain_egress_room(egress, fab_f::uni::layout.length);
    if (!within_mtu(*tunnel.adjacency, length) ||
        !plain_packet_takes(env, buffer, payload, outer_length + length, room, egress))
        return false;

    gre_encap_egr_param_st& params = env->multipass_param.gre_encap_egr;
    copy_by_moves<sizeof params>(reinterpret_cast<u8*>(&params), reinterpret_cast<const u8*>(&tunnel.params));
    set_payload(env, params, gre_payload_e(params.payload_type), payload, length);
    const bool held = memo::holds(env->metadata(), params.vrf_id, params.ip_dst);
    ingress();
    send_through<Family, false>(env, buffer, ip, tunnel, params, held, egress);
    leaf_way.packets += 1;
    leaf_way.length += egress.length;
    tunnel.length += length;
    // What the caller asks of the way out.
    way.hw_index = egress.hw_index;
    way.to_traffic_manager = egress.to_traffic_manager;
    return true;
}

// Whether every packet of `leaf` that the tunnel takes to the far end's leaf at `far_end` takes one path,
// whatever its hash: each leaf has one.
FWD_INLINE bool takes_one_path(const ip_ufib_leaf_st& leaf, u32 far_end) {
    const ip_ufib_leaf_st& end = *table_entry<IP_LEAF_STR>(far_end);
    return leaf[leaf_f::ecmp_size] == 1 && (end[leaf_f::fast_switch] || end[leaf_f::ecmp_size] == 1);
}

}  // namespace

template <class Family>
bool finds_through_tunnel(env_view env, const vlib_buffer_t& buffer, const typename Family::header& ip,
                          const txadj_fields_st& tunnel, plain_tunnel_way& found, bool& held,
                          plain_egress& way) {
    return finds_through<Family>(
        env, buffer, ip, tunnel, gre_encap_egr_hash(env, tunnel), [](env_view, u32) { return true; }, found,
        held, way);
}

template <class Family>
void send_through_tunnel(env_t env, vlib_buffer_t& buffer, typename Family::header& ip,
                         const plain_tunnel_way& found, bool held, const plain_egress& way) {
    send_through<Family>(env, buffer, ip, found, found.params, held, way);
}

#define INSTANCES(F)                                                                                        \
    template bool finds_through_tunnel<F>(env_view, const vlib_buffer_t&, const typename F::header&,        \
                                          const txadj_fields_st&, plain_tunnel_way&, bool&, plain_egress&); \
    template void send_through_tunnel<F>(env_t, vlib_buffer_t&, typename F::header&,                        \
                                         const plain_tunnel_way&, bool, const plain_egress&);
FWD_FOR_EACH_FAMILY(INSTANCES)
#undef INSTANCES

template <class Family>
bool may_be_plain_gre_head_end(const ip_ufib_leaf_st& leaf) {
    constexpr ing_fwd_thread_st thread = ing_thread::unicast<Family>;
    const bool by_nhindex = leaf_by_nhindex(thread, leaf);
    if (!is_route(leaf) || leaf.has_exception() || any_set(leaf, leaf_f::recursive, leaf_f::r_no_labels) ||
        by_nhindex || is_folded_leaf(leaf, by_nhindex) || leaf[leaf_f::nr_fwd::sub_lag_hash_en])
        return false;
    const u32 group = leaf[leaf_f::nr_fwd::nrldi_ptr];
    for (u32 member = 0; member < leaf[leaf_f::ecmp_size]; ++member) {
        const nrldi_st* const hop = table_entry<NR_LDI_STR>(group + member);
        const auto* const rx_adj = hop && (*hop)[nrldi_f::rx_adj]
                                       ? table_entry<RX_ADJ_STR>((*hop)[nrldi_f::non_te::rx_adj_ptr])
                                       : nullptr;
        if (rx_adj && only_enters_tunnel(*rx_adj)) return true;
    }
    return false;
}
template bool may_be_plain_gre_head_end<ipv4_family>(const ip_ufib_leaf_st&);
template bool may_be_plain_gre_head_end<ipv6_family>(const ip_ufib_leaf_st&);

// The ingress stage takes in the packet (its class, the TTL, the count), hashes it, and walks its chain by
// that hash into the tunnel; its tunnel's pass walks the far end's chain by the same hash, which it takes of
// the same payload again, and puts back the payload's fabric header for the egress stage. That meets the
// tunnel at the adjacency of the same next hop, which the same hash chooses, and follows the far end's route
// by it again. Where each leaf has one path, the hash chooses nothing, and no effect of it is seen.
template <class Family>
bool forward_plain_gre_head_end(env_t env, vlib_buffer_t& buffer, typename Family::header& ip,
                                const ip_ufib_leaf_st& leaf, const ipv6_chain& chain,
                                plain_leaf_way& leaf_way, plain_tunnel_way& tunnel, plain_input& input,
                                plain_egress& way) {
    const uidb_ing_st& in = *input.in;
    // A sub-interface's own key for IPv4 goes to the egress stage in a fabric header of its own.
    if (!Family::is_v6 && in[ing_l3_f::sub_gre_multikey_en]) return false;
    // The ingress stage's, once the packet is known to be sent.
    const auto take_in = [&]() __attribute__((always_inline)) {
        if constexpr (Family::is_v6) ipv6_ext_hdr_note(env, ip, chain);
        take_in_at_head_end(env, ip, input);
    };
    if (leaf_way.steady) return sent_steadily<Family>(env, buffer, ip, leaf_way, tunnel, way, take_in);

    const u32 hash = hash_lb(env, ip, chain, env->global_uidb_reg.router_id, in[ing_l3_f::uidb_ifhandle]);
    if (!enters_tunnel_plainly<Family>(env, leaf, hash)) return false;
    const txadj_fields_st* const adjacency =
        plain_egress_adjacency<Family>(leaf, leaf_way.leaf_index, hashed_members(hash));
    if (!adjacency || !is_tunnel(*adjacency)) return false;

    const auto crosses = [hash](env_view view, u32 far_end) __attribute__((always_inline)) {
        return crosses_to_far_end(view, far_end, hash);
    };
    bool held;
    if (!finds_through<Family>(env, std::as_const(buffer), std::as_const(ip), *adjacency, hash, crosses,
                               tunnel, held, way))
        return false;
    take_in();
    send_through<Family>(env, buffer, ip, tunnel, tunnel.params, held, way);
    if (takes_one_path(leaf, tunnel.far_end_leaf_index)) [[likely]] {
        leaf_way.egress = way;
        leaf_way.steady = true;
    }
    return true;
}
template bool forward_plain_gre_head_end<ipv4_family>(env_t, vlib_buffer_t&, ipv4_hdr_st&,
                                                      const ip_ufib_leaf_st&, const ipv6_chain&,
                                                      plain_leaf_way&, plain_tunnel_way&, plain_input&,
                                                      plain_egress&);
template bool forward_plain_gre_head_end<ipv6_family>(env_t, vlib_buffer_t&, ipv6_hdr_st&,
                                                      const ip_ufib_leaf_st&, const ipv6_chain&,
                                                      plain_leaf_way&, plain_tunnel_way&, plain_input&,
                                                      plain_egress&);

}  // namespace fwd
