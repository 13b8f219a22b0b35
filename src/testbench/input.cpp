// "tb-input": takes the test bench's prefix off a generated packet, and lets it into the graph as if it came
// from a line or across the fabric.
#include <utility>

#include "npu/metadata.h"
#include "npu/ports.h"
#include "npu/settings.h"
#include "tables/memory.h"
#include "tables/uidb/ingress.h"
#include "testbench/packets.h"
#include "testbench/testbench.h"
#include "testbench/trace.h"

namespace fwd {

namespace {

enum next_e : u32 { NEXT_DROP, NEXT_VEKINPUT, NEXT_VEKINGRESS, NEXT_VEKEGRESS };
enum error_e : u32 { RECEIVED, DROP };

u8 tb_input_vpp_l2_len(bytes_view frame) {
    const auto type_at = [&](size_t offset) { return zero_extended<be16>(skip(frame, offset)).value(); };
    if (!is_vlan_tag(type_at(ether_type_offset))) return sizeof(ether_hdr);
    const size_t tags = type_at(ether_type_offset + sizeof(vlan_tag_st)) == ETHERTYPE_VLAN ? 2 : 1;
    return sizeof(ether_hdr) + tags * sizeof(vlan_tag_st);
}

// The input node expects a frame at the start of its buffer.
void remove_front(vlib_buffer_t& buffer, size_t count) {
    buffer.current_length -= count;
    std::memmove(buffer.current(), buffer.current() + count, buffer.current_length);
}

// No agent has made interfaces, so the one that the packet's own ingress header names is made here, under
// its UIDB index.
void receive_as(vlib_buffer_t& buffer, const baf_hdr_ing_st& given) {
    const u16 uidb_index = given[baf_f::uidb_index];
    buffer.sw_if_index[TX] = std::exchange(buffer.sw_if_index[RX], uidb_index);

    uidb_config_t& config = *vekinput_main.uidb_config.find(uidb_index);
    config.baf_hdr.set(baf_f::uidb_index, uidb_index)
        .set(baf_f::baf_port, given[baf_f::baf_port])
        .set(baf_f::l3_offset, 1);
    if (uidb_ing_st interface; !given[baf_f::l2_uidb]) {
        read_entry<ING_UIDB_STR>(uidb_index, interface);
        config.v4_vrf = config.v6_vrf = interface[uidb_ing_st::l3::table_id];
    }
    if (tb_input_main.pkt_simple_override_baf_hdr)
        config.baf_hdr.set(baf_f::mark_bits_high, given[baf_f::mark_bits_high])
            .set(baf_f::mark_bits_low, given[baf_f::mark_bits_low]);
    if (tb_input_main.bypass_vrrp)
        vekinput_main.port_config.find(given[baf_f::baf_port])->mac_address =
            zero_extended<mac_addr_t>(buffer.bytes());
}

next_e take_in(vlib_buffer_t& buffer) {
    const auto prefix = header_at<tb_packet_prefix>(buffer.current());
    remove_front(buffer, sizeof prefix);
    vek_buffer(buffer).testbench_packet_id = prefix.packet_id.value();
    if (prefix.to_fabric) {
        vek_buffer(buffer).enter_graph({}, DST_FORMAT_FABRIC);
        return NEXT_VEKEGRESS;
    }

    if (plane_settings.testbench.pkt_baf) {
        if (buffer.current_length < sizeof(baf_hdr_ing_st)) return NEXT_DROP;
        const auto header = baf_hdr_ing_st::from_bytes(buffer.bytes());
        remove_front(buffer, sizeof header);
        receive_as(buffer, header);
    }
    buffer.l2_len = tb_input_vpp_l2_len(buffer.bytes());
    return NEXT_VEKINPUT;
}

void tb_input_node_fn(vlib_node_runtime_t& node, vlib_frame_t frame) {
    for (const u32 index : frame) {
        if (const next_e next = take_in(vlib_get_buffer(index)); next != NEXT_DROP)
            node.enqueue(next, index);
        else
            node.drop(index, DROP);
    }
    node.count(RECEIVED, frame.size());
    tb_input_main.pkts_processed += frame.size();
}

const graph_node tb_input{
    {.name = "tb-input",
     .function = tb_input_node_fn,
     .next = node_rows<next_e>({
         {NEXT_DROP, "error-drop"},
         {NEXT_VEKINPUT, "vek-input"},
         {NEXT_VEKINGRESS, "vek-ingress"},
         {NEXT_VEKEGRESS, "vek-egress"},
     }),
     .errors = node_rows<error_e>({{RECEIVED, "packets received"}, {DROP, "Vek-testbench Drop"}}),
     .trace = format_tb_trace}};

}  // namespace

}  // namespace fwd
