#include "dplane/srv6/segments.h"

#include <utility>

namespace fwd {

namespace {

constexpr u8 outer_hop_limit = 255;

// A segment is expanded in two words, and read back in the same two, which need not wait for the stores to
// reach the cache.
void copy_segment(ipv6_addr_t& to, const ipv6_addr_t& from) {
    store_le<u64>(&to[0], load_le<u64>(&from[0]));
    store_le<u64>(&to[8], load_le<u64>(&from[8]));
}

}  // namespace

std::optional<counter> segment_list::gather(env_t env, counter too_many) {
    using f = srv6_sid_array_fields_st;
    const l3_sid_encaps_st& collected = env->l3_sid_encaps;
    const srv6_srgb_st locator = srv6_global().locator();
    if (collected.sr6i_sid_valid) {
        const auto* const policy = table_entry<SRV6_SIDA_STR>(collected.srv6i_ptr);
        if (!policy) return counter::drop_due_to_invalid_table_content;
        const unsigned sids = (*policy)[f::srv6i::num_sid_valid];
        if (sids > f::max_sids) return too_many;
        policy_stats_ptr_ = (*policy)[f::policy_stats_ptr];
        for (unsigned n = 0; n < sids; ++n)
            srv6_glb_encap_fields_st::expand(segments_[count_++], locator, (*policy)[f::sid[n]]);
    }
    if (collected.sr6a_sid_valid)
        srv6_glb_encap_fields_st::expand(segments_[count_++], locator, collected.sid);
    return {};
}

u32 segment_list::insertion_length(srv6_fn_mode mode) const {
    return srh_length_of(count_ + (mode == SRV6_NON_REDUCED));
}

void segment_list::write_srh(u8* place, u8 next_header, srv6_fn_mode mode) const {
    const u8 entries = count_ - (mode == SRV6_REDUCED);
    auto& srh = header_at<srh_st>(place);
    srh = {.next_header = next_header,
           .length = u8(2 * entries),
           .routing_type = routing_type_srh,
           .segments_left = u8(count_ - 1),
           .last_entry = u8(entries - 1)};
    for (unsigned n = 0; n < entries; ++n) copy_segment(srh.segment(n), segments_[count_ - 1 - n]);
}

template <class Header>
void segment_list::write_encapsulation(u8* place, const Header& inner, u32 hash) const {
    constexpr u8 payload = family_of<Header>::as_payload;
    const u32 flow_label = hash >> 6 & 0xfffff;
    // Field by field: a header may lie over anything, so a whole one would be put together on the stack and
    // copied in words that span its fields, which waits for each of their stores.
    auto& outer = header_at<ipv6_hdr_st>(place);
    outer.version_class_flow = be32(6 << 28 | inner.traffic_class() << 20 | flow_label);
    outer.payload_length = be16(encapsulation_length() - sizeof(ipv6_hdr_st) + inner.packet_length());
    outer.protocol = count_ > 1 ? u8{IP_PROTO_ROUTING} : payload;
    outer.ttl = outer_hop_limit;
    outer.src = srv6_global()[srv6_glb_encap_fields_st::src_addr];
    copy_segment(outer.dst, segments_[0]);
    if (count_ > 1) write_srh(place + sizeof(ipv6_hdr_st), payload, SRV6_REDUCED);
}
template void segment_list::write_encapsulation(u8*, const ipv4_hdr_st&, u32) const;
template void segment_list::write_encapsulation(u8*, const ipv6_hdr_st&, u32) const;

void segment_list::write_insertion(u8* place, ipv6_hdr_st ip, srv6_fn_mode mode) {
    ip.payload_length.set(ip.payload_length.value() + insertion_length(mode));
    segments_[count_++] = std::exchange(ip.dst, segments_[0]);
    write_srh(place + sizeof ip, std::exchange(ip.protocol, IP_PROTO_ROUTING), mode);
    header_at<ipv6_hdr_st>(place) = ip;
}

}  // namespace fwd
