// What "vek-input" makes of one frame: the ingress header, the metadata that travels with the packet and
// the next node. The general way takes any frame; the plain way (vek/plain/input.h) takes only the frames
// that most traffic is made of, comes to the same for them in fewer steps, and declines the rest.
#pragma once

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

}  // namespace fwd
