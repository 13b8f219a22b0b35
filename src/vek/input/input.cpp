// "vek-input": finds a frame's interface, decodes the frame into its ingress header and chooses its
// pipeline. IP packets go on to the prefix pre-lookup, bridged frames to the MAC pre-lookup, all others to
// "vek-ingress". The three direct nodes are the same, for the frames that the device layer has already told
// apart.
#include "base/text.h"
#include "host/ethernet.h"
#include "host/startup.h"
#include "npu/metadata.h"
#include "npu/vrrp.h"
#include "vek/input/pipelines.h"
#include "vek/input/subscriber.h"
#include "vek/node_support.h"

namespace fwd {

namespace {

enum vekinput_next_t : u32 {
    VEKINPUT_NEXT_DROP,
    VEKINPUT_NEXT_VEKINGRESS,
    VEKINPUT_NEXT_VEKPLU_V4_FWD_ING,
    VEKINPUT_NEXT_VEKPLU_V4_REV_ING,
    VEKINPUT_NEXT_VEKPLU_V6_FWD_ING,
    VEKINPUT_NEXT_VEKPLU_V6_REV_ING,
    VEKINPUT_NEXT_VEKPLU_L2_ING,
};
enum vekinput_error_t : u32 { RECEIVED, NO_CONFIG, SOURCE_MAC_MISMATCH, IPV4_LENGTH_ERROR, DROP };

constexpr auto input_next = node_rows<vekinput_next_t>({
    {VEKINPUT_NEXT_DROP, "error-drop"},
    {VEKINPUT_NEXT_VEKINGRESS, "vek-ingress"},
    {VEKINPUT_NEXT_VEKPLU_V4_FWD_ING, "vek-plu-v4-fwd-ing"},
    {VEKINPUT_NEXT_VEKPLU_V4_REV_ING, "vek-plu-v4-rev-ing"},
    {VEKINPUT_NEXT_VEKPLU_V6_FWD_ING, "vek-plu-v6-fwd-ing"},
    {VEKINPUT_NEXT_VEKPLU_V6_REV_ING, "vek-plu-v6-rev-ing"},
    {VEKINPUT_NEXT_VEKPLU_L2_ING, "vek-plu-l2-ing"},
});

// The last three are counted by no step of this node today; they keep their places in "show errors".
constexpr auto input_errors = node_rows<vekinput_error_t>({
    {RECEIVED, "packets received"},
    {NO_CONFIG, "No config for input interface"},
    {SOURCE_MAC_MISMATCH, "Source mac mismatch"},
    {IPV4_LENGTH_ERROR, "IPV4 length error"},
    {DROP, "Vek-input Drop"},
});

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

FWD_INLINE vekinput_next_t classify(vlib_buffer_t& buffer) {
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
    baf_hdr_ing_st header = record->baf_hdr;
    header.set(baf_f::word1, header[baf_f::word1] | port.portbits).set(baf_f::baf_port, port_index);

    const decoded_frame frame = decode_frame(buffer.bytes(), buffer.length_in_chain(), l2_length, in_pppoe);
    frame.write_to(header, classify_destination(header_at<ether_hdr>(buffer.current()).dst, port, header));
    const prot_tcam_result_vector_e pipeline = choose_pipeline(header, frame);
    header.set(baf_f::rt_result, pipeline).set(baf_f::rt_result_valid, true);

    vek_vnet_buffer_st& metadata = vek_buffer(buffer);
    metadata.enter_graph(header, DST_FORMAT_LINE);
    if (pipeline == PROT_DECODE_VECTOR_VPLS_RACETRACK || pipeline == PROT_DECODE_VECTOR_VPLS_NORMAL)
        return VEKINPUT_NEXT_VEKPLU_L2_ING;
    const bool routed = pipeline != PROT_DECODE_VECTOR_L2_CONTROL && !header[baf_f::l2_uidb];
    return routed ? to_pre_lookup(metadata, *record, frame) : VEKINPUT_NEXT_VEKINGRESS;
}

void vekinput_node_fn(vlib_node_runtime_t& node, vlib_frame_t frame);

std::string format_vekinput_trace(const vlib_node_runtime_t&, const vlib_buffer_t& buffer) {
    const auto& eth = header_at<ether_hdr>(buffer.data());
    return fmt::format(
        "vek-input: sw_if_index {}  incoming l2_len {}  incoming current {}\n"
        "             dst {}  src {}  ethertype 0x{:04x}\n{}",
        buffer.sw_if_index[RX], buffer.l2_len, buffer.current_data, mac_text(eth.dst), mac_text(eth.src),
        eth.type.value(), trace_bytes(buffer, 128, true));
}

node_description input_node(std::string name) {
    return {.name = std::move(name),
            .function = vekinput_node_fn,
            .next = input_next,
            .errors = input_errors,
            .trace = format_vekinput_trace};
}

const graph_node vek_input{input_node("vek-input")};
const graph_node direct_v4{input_node("vek-input-direct-v4")};
const graph_node direct_v6{input_node("vek-input-direct-v6")};
const graph_node direct_mpls{input_node("vek-input-direct-mpls")};

void vekinput_node_fn(vlib_node_runtime_t& node, vlib_frame_t frame) {
    vlib_node_runtime_t& counted_on = node.vm.node(vek_input);
    {
        vlib_frame_runs out(node, frame);
        size_t position = 0;
        for_each_buffer(frame, [&](vlib_buffer_t& buffer, u32 index) {
            if (const vekinput_next_t next = classify(buffer); next != VEKINPUT_NEXT_DROP) [[likely]]
                out.send(position, next);
            else
                counted_on.drop(index, NO_CONFIG);
            ++position;
        });
    }
    counted_on.count(RECEIVED, frame.size());
}

maybe_error vekinput_init() {
    ethernet_register_l2_input("vek-input");
    return {};
}

const startup_function init{startup_stage::init, vekinput_init};

}  // namespace

}  // namespace fwd
