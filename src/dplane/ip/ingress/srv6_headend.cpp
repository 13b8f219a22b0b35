// The SRv6 head end for IPv4: an outer IPv6 header to the first segment, and a routing header with the
// others. The path's segments come first and the service's last.
#include "dplane/ingress_drop.h"
#include "dplane/ip/ingress/send.h"
#include "tables/memory.h"
#include "wire/srh.h"

namespace fwd {

namespace {

using policy_f = srv6_sid_array_fields_st;

constexpr u8 outer_hop_limit = 255;

// Writes the header for the segments after the first, and answers its length.
size_t write_reduced_srh(u8* place, std::span<const ipv6_addr_t> later) {
    const u8 count = later.size();
    header_at<srh_st>(place) = {.next_header = IP_PROTO_IPV4,
                                .length = u8(2 * count),
                                .routing_type = routing_type_srh,
                                .segments_left = count,
                                .last_entry = u8(count - 1)};
    u8* end = place + sizeof(srh_st);
    for (auto segment = later.rbegin(); segment != later.rend(); ++segment)
        end = std::copy(segment->begin(), segment->end(), end);
    return end - place;
}

}  // namespace

func_rc_e ipv4_sids_imposition_process(env_t env, transmit_st& frame) {
    const l3_sid_encaps_st& collected = env->l3_sid_encaps;
    const auto& global = *table_entry<SRV6_GLB_ENCAP_STR>(0);
    if ((collected.sr6a_sid_valid || collected.sr6i_sid_valid) && !global.is_programmed())
        return l3_ing_drop(env, counter::srv6_srgb_structure_not_properly_programmed,
                           NF_DROP_REASON_UNROUTABLE);

    ipv6_addr_t segments[policy_f::max_sids + 1];
    size_t count = 0;
    if (collected.sr6i_sid_valid) {
        const auto* const policy = table_entry<SRV6_SIDA_STR>(collected.srv6i_ptr);
        if (!policy) return l3_ing_drop(env, counter::drop_due_to_invalid_table_content);
        const size_t sids = (*policy)[policy_f::srv6i::num_sid_valid];
        if (sids > policy_f::max_sids)
            return l3_ing_drop(env, counter::feature_not_supported_with_srv6_encap,
                               NF_DROP_REASON_UNROUTABLE);
        count_pair(env, (*policy)[policy_f::policy_stats_ptr], frame.payload_len);
        for (; count < sids; ++count) segments[count] = global.expand((*policy)[policy_f::sid[count]]);
    }
    if (collected.sr6a_sid_valid) segments[count++] = global.expand(collected.sid);

    fabric_hdr_st& fab = env->fabric_rewrite();
    if (count == 0) {
        if (fab[fab_f::nph_type] == NPH_IP_NHINDEX) fab.set(fab_f::nhindex::v6, 0);
        return RC_SUCCESS;
    }

    u8* const outer = env->packet_rewrite.data() + frame.encap1.size();
    const size_t srh_length =
        count > 1 ? write_reduced_srh(outer + sizeof(ipv6_hdr_st), {segments + 1, count - 1}) : 0;
    const u32 traffic_class = header_at<ipv4_hdr_st>(frame.payload).tos,
              flow_label = env->l3_raw_hash >> 6 & 0xfffff;
    header_at<ipv6_hdr_st>(outer) = {.version_class_flow = be32(6 << 28 | traffic_class << 20 | flow_label),
                                     .payload_length = be16(srh_length + frame.payload_len),
                                     .protocol = srh_length ? IP_PROTO_ROUTING : IP_PROTO_IPV4,
                                     .ttl = outer_hop_limit,
                                     .src = global[srv6_glb_encap_fields_st::src_addr],
                                     .dst = segments[0]};
    fab.set(fab_f::uni::vrf, 0);
    frame.encap1 = {fab.bytes, outer + sizeof(ipv6_hdr_st) + srh_length};
    return RC_SUCCESS;
}

}  // namespace fwd
