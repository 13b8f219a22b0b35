#include "vek/plain/srv6.h"

#include "dplane/ip/egress/way.h"
#include "dplane/srv6/route.h"
#include "dplane/srv6/segments.h"

namespace fwd {

namespace {

// The next hop that the egress stage's walk takes from the SRv6 leaf, by the members that the fabric header
// carries, with the service's segment and the next hop's policy collected as the walk collects them. Null
// where the walk would drop the packet or take another way.
FWD_INLINE const nrldi_st* find_srv6_next_hop(env_t env, const ip_ufib_leaf_st& leaf,
                                              const fabric_hdr_st& fab) {
    const egr_members members = carried_members(fab);
    forget_segments(env);
    u8 size = leaf[leaf_f::ecmp_size];
    u32 group = leaf[leaf_f::nr_fwd::nrldi_ptr];
    if (leaf[leaf_f::recursive]) {
        const rldi_fields_st* const path =
            size ? group_member<R_LDI_STR>(leaf[leaf_f::r_fwd::rldi_ptr], size, members.of_rldi(size))
                 : nullptr;
        if (!path) return nullptr;
        env->dst_leaf.point_to(&leaf);
        env->rldi.point_to(path);
        if (!collect_service_sid(env) || !(*path)[rldi_f::nrldi]) return nullptr;
        group = (*path)[rldi_f::ldi_ptr];
        size = (*path)[rldi_f::ldi_num_paths];
    }
    const nrldi_st* const hop = find_group_hop(group, size, members);
    if (!hop || !is_plain_srv6_next_hop(*hop)) return nullptr;
    env->nrldi.point_to(hop);
    collect_policy(env);
    return hop;
}

// The most that an outer header's payload length can say.
constexpr u32 longest_outer = sizeof(ipv6_hdr_st) + 0xffff;

}  // namespace

template <class Family>
bool sent_by_srv6_head_end(env_t env, vlib_buffer_t& buffer, typename Family::header& ip,
                           const ip_ufib_leaf_st& leaf, const fabric_hdr_st& fab, plain_egress& way) {
    if (!encapsulates_at_egress<Family>(srv6_function_in(leaf))) return false;
    const nrldi_st* const hop = find_srv6_next_hop(env, leaf, fab);
    const txadj_fields_st* const adjacency =
        hop ? table_entry<TX_ADJ_STR>((*hop)[nrldi_f::non_te::tx_adj_ptr]) : nullptr;
    if (!adjacency) return false;

    // The head end's: segments to impose, a source to give them, and room for the outer headers in front of
    // the fabric header, where the full way makes it.
    segment_list segments;
    if (segments.gather(env, counter::srv6_srgb_structure_not_properly_programmed) || segments.empty() ||
        !srv6_global().is_programmed())
        return false;
    const u32 added = segments.encapsulation_length(), length = added + ip.packet_length();
    if (length > longest_outer || !fits_in_front(buffer, env->pkt_start, added)) return false;
    u8* const outer = start_of(ip) - added;
    if (!find_plain_egress<ipv6_family>(env, buffer, outer, *adjacency, length, 0, way)) return false;

    const u32 hash = fab[fab_f::uni::raw_hash];  // the outer headers lie over the fabric header
    segments.count_on_policy(env, ip.packet_length());
    segments.write_encapsulation(outer, ip, hash);
    send_plain_egress<ipv6_family>(env, buffer, outer, way);
    return true;
}
template bool sent_by_srv6_head_end<ipv4_family>(env_t, vlib_buffer_t&, ipv4_hdr_st&, const ip_ufib_leaf_st&,
                                                 const fabric_hdr_st&, plain_egress&);
template bool sent_by_srv6_head_end<ipv6_family>(env_t, vlib_buffer_t&, ipv6_hdr_st&, const ip_ufib_leaf_st&,
                                                 const fabric_hdr_st&, plain_egress&);

}  // namespace fwd
