#include "vek/plain/srv6.h"

#include <utility>

#include "dplane/ip/egress/way.h"
#include "dplane/ip/ingress/chain.h"
#include "dplane/ip/ingress/route.h"
#include "dplane/qos/initial.h"
#include "dplane/srv6/route.h"
#include "dplane/srv6/segments.h"
#include "npu/flow_hash.h"

namespace fwd {

namespace {

// The next hop that the egress stage's walk takes from the SRv6 leaf, by the members that the fabric header
// carries (or that the ingress stage's walk chooses by the hash), with the service's segment and the next
// hop's policy collected into `collected` as the walk collects them. Null where the walk would drop the
// packet or take another way.
FWD_INLINE const nrldi_st* find_srv6_next_hop(const ip_ufib_leaf_st& leaf, egr_members members,
                                              l3_sid_encaps_st& collected) {
    forget_segments(collected);
    u8 size = leaf[leaf_f::ecmp_size];
    u32 group = leaf[leaf_f::nr_fwd::nrldi_ptr];
    if (leaf[leaf_f::recursive]) {
        const rldi_fields_st* const path =
            size ? group_member<R_LDI_STR>(leaf[leaf_f::r_fwd::rldi_ptr], size, members.of_rldi(size))
                 : nullptr;
        if (!path || !collect_service_sid(leaf, *path, collected) || !(*path)[rldi_f::nrldi]) return nullptr;
        group = (*path)[rldi_f::ldi_ptr];
        size = (*path)[rldi_f::ldi_num_paths];
    }
    const nrldi_st* const hop = find_group_hop(group, size, members);
    if (!hop || !is_plain_srv6_next_hop(*hop)) return nullptr;
    collect_policy(*hop, collected);
    return hop;
}

// The most that an outer header's payload length can say.
constexpr u32 longest_outer = sizeof(ipv6_hdr_st) + 0xffff;

// The head end of both ways in: the next hop chosen by `members`, and room for the outer headers in front
// of `fabric_header`, where the full way has its fabric header. `plain` says whether the next hop asks
// anything more of the packet. The segments to impose are then in `segments`, and the outer header's way in
// `way`.
template <class Family, class Plain>
FWD_INLINE bool finds_head_end(env_view env, const vlib_buffer_t& buffer, const typename Family::header& ip,
                               const ip_ufib_leaf_st& leaf, egr_members members, const u8* fabric_header,
                               Plain plain, segment_list& segments, plain_egress& way) {
    if (!encapsulates_at_egress<Family>(srv6_function_in(leaf))) return false;
    l3_sid_encaps_st collected;
    const nrldi_st* const hop = find_srv6_next_hop(leaf, members, collected);
    const txadj_fields_st* const adjacency =
        hop && plain(*hop) ? table_entry_view<TX_ADJ_STR>((*hop)[nrldi_f::non_te::tx_adj_ptr]) : nullptr;
    if (!adjacency) return false;

    // The head end's: segments to impose, a source to give them, and room for the outer headers in front of
    // the fabric header, where the full way makes it.
    if (segments.gather(collected, counter::srv6_srgb_structure_not_properly_programmed) ||
        segments.empty() || !srv6_global().is_programmed())
        return false;
    const u32 added = segments.encapsulation_length(), length = added + ip.packet_length();
    if (length > longest_outer || !fits_in_front(buffer, fabric_header, added)) return false;
    return find_plain_egress<ipv6_family>(env, buffer, start_of(ip) - added, *adjacency, length, 0, way);
}

// What the egress stage then does, as it does it: the policy's count, the outer headers in front of `ip`
// with the flow label of `hash`, and the outer packet sent by `way`.
template <class Family>
FWD_INLINE void send_by_head_end(env_t env, vlib_buffer_t& buffer, typename Family::header& ip,
                                 const segment_list& segments, u32 hash, const plain_egress& way) {
    u8* const outer = start_of(ip) - segments.encapsulation_length();
    segments.count_on_policy(env, ip.packet_length());
    segments.write_encapsulation(outer, ip, hash);
    send_plain_egress<ipv6_family>(env, buffer, outer, way);
}

}  // namespace

template <class Family>
bool finds_srv6_head_end(env_view env, const vlib_buffer_t& buffer, const typename Family::header& ip,
                         const ip_ufib_leaf_st& leaf, const fabric_hdr_st& fab, segment_list& segments,
                         plain_egress& way) {
    return finds_head_end<Family>(
        env, buffer, ip, leaf, carried_members(fab), env.pkt_start(), [](const nrldi_st&) { return true; },
        segments, way);
}
template bool finds_srv6_head_end<ipv4_family>(env_view, const vlib_buffer_t&, const ipv4_hdr_st&,
                                               const ip_ufib_leaf_st&, const fabric_hdr_st&, segment_list&,
                                               plain_egress&);
template bool finds_srv6_head_end<ipv6_family>(env_view, const vlib_buffer_t&, const ipv6_hdr_st&,
                                               const ip_ufib_leaf_st&, const fabric_hdr_st&, segment_list&,
                                               plain_egress&);

template <class Family>
void send_by_srv6_head_end(env_t env, vlib_buffer_t& buffer, typename Family::header& ip,
                           const segment_list& segments, const fabric_hdr_st& fab, const plain_egress& way) {
    // The outer headers lie over the fabric header: its hash is read first.
    send_by_head_end<Family>(env, buffer, ip, segments, fab[fab_f::uni::raw_hash], way);
}
template void send_by_srv6_head_end<ipv4_family>(env_t, vlib_buffer_t&, ipv4_hdr_st&, const segment_list&,
                                                 const fabric_hdr_st&, const plain_egress&);
template void send_by_srv6_head_end<ipv6_family>(env_t, vlib_buffer_t&, ipv6_hdr_st&, const segment_list&,
                                                 const fabric_hdr_st&, const plain_egress&);

template <class Family>
bool may_be_plain_srv6_head_end(const ip_ufib_leaf_st& leaf) {
    // A leaf that is for the router itself is not routed on; the others of its exceptions the SRv6 chain
    // passes over.
    return is_route(leaf) && leaf[leaf_f::srv6_func_valid] && !leaf[leaf_f::ifib_lookup] &&
           encapsulates_at_egress<Family>(srv6_function_in(leaf));
}
template bool may_be_plain_srv6_head_end<ipv4_family>(const ip_ufib_leaf_st&);
template bool may_be_plain_srv6_head_end<ipv6_family>(const ip_ufib_leaf_st&);

// The ingress stage takes in the packet (its class, the TTL, the count), hashes it, and walks the SRv6 chain
// by that hash: on an interface that the chain takes as it is, a next hop that crosses the fabric by a
// unicast header to a receive adjacency that asks nothing leaves the segments to the egress stage, which
// then walks to the same next hop by the members that the ingress stage chose.
template <class Family>
bool forward_plain_srv6_head_end(env_t env, vlib_buffer_t& buffer, typename Family::header& ip,
                                 const ip_ufib_leaf_st& leaf, const ipv6_chain& chain, plain_input& input,
                                 plain_egress& way) {
    const uidb_ing_st& in = *input.in;
    if (mirrors_for_srv6(in) || has_unsupported_srv6_feature<Family>(in)) return false;
    const u32 hash = hash_lb(env, ip, chain, env->global_uidb_reg.router_id, in[ing_l3_f::uidb_ifhandle]);
    const auto crosses_plainly = [](const nrldi_st& hop) __attribute__((always_inline)) {
        if (!hop[nrldi_f::rx_adj] || hop[nrldi_f::nh_id_valid]) return false;
        const auto* const rx_adj = table_entry<RX_ADJ_STR>(hop[nrldi_f::non_te::rx_adj_ptr]);
        return rx_adj && is_plain_rx_adj(*rx_adj);
    };
    segment_list segments;
    if (!finds_head_end<Family>(env, std::as_const(buffer), std::as_const(ip), leaf, hashed_members(hash),
                                start_of(ip) - fab_f::uni::layout.length, crosses_plainly, segments, way))
        return false;

    if constexpr (Family::is_v6) ipv6_ext_hdr_note(env, ip, chain);
    take_in_at_head_end(env, ip, input);
    send_by_head_end<Family>(env, buffer, ip, segments, hash, way);
    return true;
}
template bool forward_plain_srv6_head_end<ipv4_family>(env_t, vlib_buffer_t&, ipv4_hdr_st&,
                                                       const ip_ufib_leaf_st&, const ipv6_chain&,
                                                       plain_input&, plain_egress&);
template bool forward_plain_srv6_head_end<ipv6_family>(env_t, vlib_buffer_t&, ipv6_hdr_st&,
                                                       const ip_ufib_leaf_st&, const ipv6_chain&,
                                                       plain_input&, plain_egress&);

}  // namespace fwd
