// What "vek-input" makes of one frame: the ingress header, the metadata that travels with the packet and
// the next node. The general way takes any frame; the plain way takes only the frames that most traffic
// is made of, comes to the same for them in fewer steps, and declines the rest.
#pragma once

#include <algorithm>
#include <cstring>

#include "host/ethernet.h"
#include "npu/metadata.h"
#include "npu/vrrp.h"
#include "vek/input/pipelines.h"
#include "vek/input/subscriber.h"

namespace fwd {

enum vekinput_next_t : u32 {
    VEKINPUT_NEXT_DROP,
    VEKINPUT_NEXT_VEKINGRESS,
    VEKINPUT_NEXT_VEKPLU_V4_FWD_ING,
    VEKINPUT_NEXT_VEKPLU_V4_REV_ING,
    VEKINPUT_NEXT_VEKPLU_V6_FWD_ING,
    VEKINPUT_NEXT_VEKPLU_V6_REV_ING,
    VEKINPUT_NEXT_VEKPLU_L2_ING,
};

namespace detail {

// Brings the buffer back to the start of its frame, and returns the length of the Layer 2 header.
FWD_INLINE u32 rewind_to_frame(vlib_buffer_t& buffer) {
    const u32 stepped_over = u8(buffer.current_data);
    if (!stepped_over) [[likely]]
        return buffer.l2_len;
    buffer.advance(-stepped_over);
    return stepped_over;
}

// The forwarding steps read an IP header before they judge its length. Behind a frame too short for one
// they are to find zeros, not an earlier packet.
FWD_INLINE void clear_behind_runt(vlib_buffer_t& buffer, u32 l2_length) {
    const u32 readable = l2_length + sizeof(pppoe_hdr_st) + sizeof(ipv6_hdr_st);
    if (buffer.current_length < l2_length + sizeof(ipv6_hdr_st)) [[unlikely]]
        std::memset(buffer.current() + buffer.current_length, 0, readable - buffer.current_length);
}

FWD_INLINE da_bits_e classify_destination(const mac_addr_t& destination, const port_config_t& port,
                                          const baf_hdr_ing_st& header) {
    const u64 word = mac_word(destination);
    if (word == mac_word(port.mac_address) || (word && word == mac_word(port.secondary_mac_address)))
        [[likely]]
        return DA_TO_US;
    if (is_group_mac(destination)) return classify_group_mac(destination);
    const bool virtual_router =
        !header[baf_f::l2_uidb] && eth_lookup_vrrp_mac(destination, header[baf_f::baf_port]);
    return virtual_router ? DA_TO_US : DA_OTHER_UNICAST;
}

FWD_INLINE vekinput_next_t to_pre_lookup(vek_vnet_buffer_st& metadata, const uidb_config_t& record,
                                         const decoded_frame& frame) {
    metadata.ip_hdr_offset = frame.l3_offset;
    switch (frame.l3_type()) {
    [[likely]] case bufhdr_l3_type_ipv4_e:
        metadata.vrf = record.v4_vrf;
        return record.v4_rpf_enable ? VEKINPUT_NEXT_VEKPLU_V4_REV_ING : VEKINPUT_NEXT_VEKPLU_V4_FWD_ING;
    case bufhdr_l3_type_ipv6_e:
        metadata.vrf = record.v6_vrf;
        return record.v6_rpf_enable ? VEKINPUT_NEXT_VEKPLU_V6_REV_ING : VEKINPUT_NEXT_VEKPLU_V6_FWD_ING;
    default: return VEKINPUT_NEXT_VEKINGRESS;
    }
}

// The header that every frame of an interface starts from: its record's template, with the bits and the
// number of the port.
FWD_INLINE baf_hdr_ing_st header_template(const uidb_config_t& record, u8 port_index,
                                          const port_config_t& port) {
    baf_hdr_ing_st header = record.baf_hdr;
    header.set(baf_f::word1, header[baf_f::word1] | port.portbits).set(baf_f::baf_port, port_index);
    return header;
}

// What a frame comes to once it is decoded: the rest of its header, its metadata and the next node.
FWD_INLINE vekinput_next_t conclude(vek_vnet_buffer_st& metadata, const uidb_config_t& record,
                                    baf_hdr_ing_st header, const decoded_frame& frame,
                                    da_bits_e destination) {
    frame.write_to(header, destination);
    const prot_tcam_result_vector_e pipeline = choose_pipeline(header, frame);
    header.set(baf_f::rt_result, pipeline).set(baf_f::rt_result_valid, true);

    metadata.enter_graph(header, DST_FORMAT_LINE);
    if (pipeline == PROT_DECODE_VECTOR_VPLS_RACETRACK || pipeline == PROT_DECODE_VECTOR_VPLS_NORMAL)
        return VEKINPUT_NEXT_VEKPLU_L2_ING;
    const bool routed = pipeline != PROT_DECODE_VECTOR_L2_CONTROL && !header[baf_f::l2_uidb];
    return routed ? to_pre_lookup(metadata, record, frame) : VEKINPUT_NEXT_VEKINGRESS;
}

}  // namespace detail

// The general way. It leaves an unconfigured interface's frame as it was, and answers VEKINPUT_NEXT_DROP.
FWD_INLINE vekinput_next_t classify_frame(vlib_buffer_t& buffer) {
    using namespace detail;
    u32 l2_length = rewind_to_frame(buffer);
    clear_behind_runt(buffer, l2_length);

    const uidb_config_t* record = &vekinput_main.uidb_config[buffer.sw_if_index[RX]];
    const u8 port_index = record->baf_hdr[baf_f::baf_port];
    bool in_pppoe = false;
    if (record->baf_hdr[baf_f::mark_l3::read_bng_uidb_ext]) [[unlikely]] {
        const subscriber_match subscriber = find_subscriber(buffer.bytes(), *record, buffer.sw_if_index[RX]);
        if (subscriber.record) record = subscriber.record;
        if ((in_pppoe = subscriber.in_pppoe)) l2_length += sizeof(pppoe_hdr_st);
    }
    if (!record->configured()) [[unlikely]]
        return VEKINPUT_NEXT_DROP;

    const port_config_t& port = vekinput_main.port_config[port_index];
    const baf_hdr_ing_st header = header_template(*record, port_index, port);
    const decoded_frame frame = decode_frame(buffer.bytes(), buffer.length_in_chain(), l2_length, in_pppoe);
    const da_bits_e destination =
        classify_destination(header_at<ether_hdr>(buffer.current()).dst, port, header);
    return conclude(vek_buffer(buffer), *record, header, frame, destination);
}

// A clean IPv6 header's key also says what the header carries. No pipeline that takes one asks, the
// pipeline's number takes the place of those bits in the header, and the rest are not written to it: one
// header serves all.
namespace detail {
inline constexpr decode_key carried_by_ipv6 =
    key_bits(baf_f::v6::nxthdr_is_icmp_v6) | key_bits(baf_f::v6::nxthdr_is_sctp) |
    key_bits(baf_f::v6::nxthdr_is_udp) | key_bits(baf_f::v6::nxthdr_is_tcp) | key_ipv4_in_ipv6;
inline constexpr auto asks_what_ipv6_carries = [](std::span<const pipeline_row> rows) {
    return std::ranges::any_of(rows, [](const pipeline_row& row) { return row.bits.mask & carried_by_ipv6; });
};
static_assert(!asks_what_ipv6_carries(pipeline_rows::ipv6_rows));
static_assert(!asks_what_ipv6_carries(pipeline_rows::vpws_rows) &&
              !asks_what_ipv6_carries(pipeline_rows::vpls_rows));
static_assert((carried_by_ipv6 & 0xffff & ~key_bits(baf_f::rt_result)) == 0);
static_assert((carried_by_ipv6 & (key_bits(baf_f::l3_type) | key_bits(baf_f::frame_type))) == 0);
}  // namespace detail

// The plain way, for the frames of an interface that the general way would send on with the same header:
// an IPv4 or IPv6 packet behind the Layer 2 header that the device layer matched the interface by, its
// header clean and in the first buffer, and sent to the port's own address on a routed interface (which then
// sends it to the prefix pre-lookup), or to another station's on a bridged or cross-connected one. What
// those come to depends on the interface and the length of that header alone, so the general way's own
// steps find it once, for a clean header of each family, whenever either differs from the last frame's.
// Records change only while no frame is in hand, so one of these lasts a frame.
class plain_frames {
public:
    // What the general way would answer, or VEKINPUT_NEXT_DROP, having written nothing, for a frame
    // that is not plain.
    FWD_INLINE vekinput_next_t classify(vlib_buffer_t& buffer) {
        const u32 l2_length = buffer.l2_len;
        if (buffer.current_data != 0 || l2_length < sizeof(ether_hdr) ||
            buffer.current_length < l2_length + sizeof(ipv6_hdr_st)) [[unlikely]]
            return VEKINPUT_NEXT_DROP;
        if (buffer.sw_if_index[RX] != sw_if_index_ || l2_length != l2_length_) [[unlikely]]
            learn(buffer.sw_if_index[RX], l2_length);

        // What the interface does with plain frames first, which an interface without them leaves at once.
        const u8* const packet = buffer.current() + l2_length;
        const u32 length = buffer.length_in_chain() - l2_length;
        const u64 destination = destination_word(header_at<ether_hdr>(buffer.current()));
        const auto plain_for = [&](const outcome& found) __attribute__((always_inline)) {
            if (found.next == VEKINPUT_NEXT_DROP) return false;
            if (!bridged_) return destination == own_mac_;
            return (destination & 1) == 0 && destination != own_mac_ && destination != secondary_mac_;
        };
        const u16 type = load_be<u16>(packet - sizeof(be16));
        if (type == ETHERTYPE_IPV4) [[likely]] {
            if (plain_for(ipv4_) && detail::is_clean_ipv4(header_at<ipv4_hdr_st>(packet), length)) [[likely]]
                return take(buffer, ipv4_);
        } else if (type == ETHERTYPE_IPV6) {
            if (plain_for(ipv6_) && detail::is_clean_ipv6(header_at<ipv6_hdr_st>(packet), length)) [[likely]]
                return take(buffer, ipv6_);
        }
        return VEKINPUT_NEXT_DROP;
    }

private:
    // What a plain frame of one family comes to.
    struct outcome {
        baf_hdr_ing_st header;
        u16 vrf = 0;
        u8 ip_hdr_offset = 0;  // 0 if the frame is not routed, which leaves both as they were
        vekinput_next_t next = VEKINPUT_NEXT_DROP;  // such frames take the general way
    };

    FWD_INLINE static vekinput_next_t take(vlib_buffer_t& buffer, const outcome& found) {
        vek_vnet_buffer_st& metadata = vek_buffer(buffer);
        metadata.enter_graph(found.header, DST_FORMAT_LINE);
        if (found.ip_hdr_offset) {
            metadata.ip_hdr_offset = found.ip_hdr_offset;
            metadata.vrf = found.vrf;
        }
        return found.next;
    }

    // Of an interface whose frames have a subscriber's record, or none, no frame is plain.
    FWD_COLD void learn(u32 sw_if_index, u32 l2_length) {
        sw_if_index_ = sw_if_index;
        l2_length_ = l2_length;
        ipv4_ = ipv6_ = {};
        const uidb_config_t& record = vekinput_main.uidb_config[sw_if_index];
        if (record.baf_hdr[baf_f::mark_l3::read_bng_uidb_ext] || !record.configured()) return;

        const u8 port_index = record.baf_hdr[baf_f::baf_port];
        const port_config_t& port = vekinput_main.port_config[port_index];
        own_mac_ = mac_word(port.mac_address);
        secondary_mac_ = mac_word(port.secondary_mac_address);
        const baf_hdr_ing_st header = detail::header_template(record, port_index, port);
        bridged_ = header[baf_f::l2_uidb];
        ipv4_ = outcome_of(record, header, l2_length, bufhdr_l3_type_ipv4_e, detail::clean_ipv4_key,
                           VEKINPUT_NEXT_VEKPLU_V4_FWD_ING, VEKINPUT_NEXT_VEKPLU_V4_REV_ING);
        ipv6_ = outcome_of(record, header, l2_length, bufhdr_l3_type_ipv6_e, detail::clean_ipv6_key,
                           VEKINPUT_NEXT_VEKPLU_V6_FWD_ING, VEKINPUT_NEXT_VEKPLU_V6_REV_ING);
    }

    // A routed frame is plain if it goes to the pre-lookup of its family, with its whole metadata written
    // here; any other is plain wherever it goes.
    outcome outcome_of(const uidb_config_t& record, const baf_hdr_ing_st& header, u32 l2_length,
                       bufhdr_l3_type_e l3_type, decode_key clean_key, vekinput_next_t fwd,
                       vekinput_next_t rev) const {
        const decoded_frame frame{key_bits(baf_f::l3_type, l3_type) | clean_key, l2_length};
        vek_vnet_buffer_st metadata{};
        const vekinput_next_t next =
            detail::conclude(metadata, record, header, frame, bridged_ ? DA_OTHER_UNICAST : DA_TO_US);
        if (bridged_) return {metadata.baf_hdr, 0, 0, next};
        if (next != fwd && next != rev) return {};
        return {metadata.baf_hdr, metadata.vrf, u8(l2_length), next};
    }

    u32 sw_if_index_ = INVALID_INDEX;
    u32 l2_length_ = 0;
    u64 own_mac_ = 0, secondary_mac_ = 0;
    bool bridged_ = false;  // the interface bridges or cross-connects its frames
    outcome ipv4_, ipv6_;
};

}  // namespace fwd
