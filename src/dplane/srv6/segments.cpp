#include "dplane/srv6/segments.h"

#include <utility>

namespace fwd {

namespace {

constexpr u8 outer_hop_limit = 255;

// An address in two words rather than sixteen bytes.
void copy_segment(ipv6_addr_t& to, const ipv6_addr_t& from) {
    store_le<u64>(&to[0], load_le<u64>(&from[0]));
    store_le<u64>(&to[8], load_le<u64>(&from[8]));
}

}  // namespace

std::optional<counter> segment_list::gather(const l3_sid_encaps_st& collected, counter too_many) {
    block_ = srv6_global().block_word();
    if (collected.sr6i_sid_valid) {
        policy_ = table_entry<SRV6_SIDA_STR>(collected.srv6i_ptr);
        if (!policy_) return counter::drop_due_to_invalid_table_content;
        const unsigned sids = (*policy_)[sids_f::srv6i::num_sid_valid];
        if (sids > sids_f::max_sids) return too_many;
        policy_stats_ptr_ = (*policy_)[sids_f::policy_stats_ptr];
        policy_count_ = count_ = u8(sids);
    }
    if (collected.sr6a_sid_valid) {
        service_ = collected.sid.bits();
        ++count_;
    }
    return {};
}

u32 segment_list::insertion_length(srv6_fn_mode mode) const {
    return srh_length_of(count_ + (mode == SRV6_NON_REDUCED));
}

// Every member is read into a register first: a store into the packet might be a store into any of them.
void segment_list::write_srh(u8* place, u8 next_header, srv6_fn_mode mode, const ipv6_addr_t* last) const {
    const unsigned count = count_, policy_count = policy_count_, first = mode == SRV6_REDUCED;
    const unsigned journey = count + (last != nullptr), entries = journey - first;
    const u64 block = block_;
    const u64 service = service_;
    const sids_f* const policy = policy_;
    auto& srh = header_at<srh_st>(place);
    // In one word: its fields are bytes, flags and tag zero.
    store_le<u64>(place, u64{next_header} | u64{u8(2 * entries)} << 8 | u64{routing_type_srh} << 16 |
                             u64{u8(journey - 1)} << 24 | u64{u8(entries - 1)} << 32);
    u8* to = srh.segment(0).data();
    if (last) {
        copy_segment(header_at<ipv6_addr_t>(to), *last);
        to += sizeof(ipv6_addr_t);
    }
    unsigned n = count;  // past the next segment of the journey to write
    if (count > policy_count && --n >= first) {
        srv6_glb_encap_fields_st::expand(to, block, service);
        to += sizeof(ipv6_addr_t);
    }
    for (; n-- > first; to += sizeof(ipv6_addr_t))
        srv6_glb_encap_fields_st::expand(to, block, policy->sid_in_place(n).bits());
}

template <class Header>
void segment_list::write_encapsulation(u8* place, const Header& inner, u32 hash) const {
    constexpr u8 payload = family_of<Header>::as_payload;
    const u32 flow_label = hash >> 6 & 0xfffff;
    // Field by field: a header may lie over anything, so a whole one would be put together on the stack and
    // copied in words that span its fields, which waits for each of their stores.
    // Members are read first, as in the routing header.
    const bool routed = count_ > 1;
    const u32 added = encapsulation_length() - sizeof(ipv6_hdr_st);
    const u64 block = block_;
    const u64 first = first_sid();
    auto& outer = header_at<ipv6_hdr_st>(place);
    outer.version_class_flow = be32(6 << 28 | inner.traffic_class() << 20 | flow_label);
    outer.payload_length = be16(added + inner.packet_length());
    outer.protocol = routed ? u8{IP_PROTO_ROUTING} : payload;
    outer.ttl = outer_hop_limit;
    outer.src = srv6_global()[srv6_glb_encap_fields_st::src_addr];
    srv6_glb_encap_fields_st::expand(outer.dst.data(), block, first);
    if (routed) write_srh(place + sizeof(ipv6_hdr_st), payload, SRV6_REDUCED);
}
template void segment_list::write_encapsulation(u8*, const ipv4_hdr_st&, u32) const;
template void segment_list::write_encapsulation(u8*, const ipv6_hdr_st&, u32) const;

void segment_list::write_insertion(u8* place, ipv6_hdr_st ip, srv6_fn_mode mode) const {
    ip.payload_length.set(ip.payload_length.value() + insertion_length(mode));
    const ipv6_addr_t last = ip.dst;
    srv6_glb_encap_fields_st::expand(ip.dst.data(), block_, first_sid());
    write_srh(place + sizeof ip, std::exchange(ip.protocol, IP_PROTO_ROUTING), mode, &last);
    header_at<ipv6_hdr_st>(place) = ip;
}

}  // namespace fwd
