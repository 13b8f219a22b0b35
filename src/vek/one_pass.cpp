#include "vek/one_pass.h"

#include "dplane/callouts/ip_egress.h"
#include "dplane/family.h"
#include "dplane/ip/egress/chain.h"
#include "dplane/ip/egress/rewrite.h"
#include "dplane/ip/egress/second_half.h"
#include "dplane/ip/egress/unicast.h"
#include "dplane/ip/ingress/chain.h"
#include "dplane/ip/ingress/route.h"
#include "dplane/qos/internal.h"
#include "npu/flow_hash.h"
#include "npu/route.h"
#include "vek/bridge_pass.h"
#include "vek/circuit_pass.h"
#include "vek/ingress_ip.h"
#include "vek/label_pass.h"

namespace fwd {

namespace {

// The entries that a plain packet's way reads, where they lie, and what follows from them.
template <class Family>
struct plain_ip_way {
    typename Family::header* ip;
    const uidb_ing_st* in;
    const txadj_fields_st* adjacency;
    const uidb_egr_st* out;
    const egress_port_st* port;
    u32 length;  // from the network header on
    u32 port_id;
    u32 sw_if_index;
    u32 hw_index;
    bool
        to_traffic_manager;  // of its port's instance, on this thread, by "vek-tx"; else straight to the port
};

// The transmit adjacency of a leaf that both walks take plainly: one path, folded into the leaf or a group
// of one next hop, with nothing for either stage to do on the way. Null if there is none such.
template <class Family>
FWD_INLINE const txadj_fields_st* plain_adjacency(env_t env, const ip_ufib_leaf_st& leaf) {
    constexpr ing_fwd_thread_st thread = ing_thread::unicast<Family>;
    constexpr egr_pass pass = dplane_family<Family>::unicast_pass;
    const bool by_nhindex = leaf_by_nhindex(thread, leaf);
    if (!is_route(leaf) || leaf.has_exception() || leaf[leaf_f::recursive] || leaf[leaf_f::r_no_labels] ||
        by_nhindex)
        return nullptr;
    if (is_folded_leaf(leaf, by_nhindex))
        return has_folded_exception(leaf) ? nullptr
                                          : table_entry<TX_ADJ_STR>(leaf[leaf_f::fast_switch::tx_adj_ptr]);

    if (leaf[leaf_f::ecmp_size] != 1) return nullptr;
    const nrldi_st* const hop = table_entry<NR_LDI_STR>(leaf[leaf_f::nr_fwd::nrldi_ptr]);
    if (!hop || !is_plain_ing_next_hop(env, thread, *hop) || (*hop)[nrldi_f::nh_id_valid] ||
        !is_plain_next_hop(pass, *hop))
        return nullptr;
    const auto* const rx_adj = table_entry<RX_ADJ_STR>((*hop)[nrldi_f::non_te::rx_adj_ptr]);
    if (!rx_adj || !is_plain_rx_adj(*rx_adj)) return nullptr;
    return table_entry<TX_ADJ_STR>((*hop)[nrldi_f::non_te::tx_adj_ptr]);
}

// Whether the packet, just started, is plain all the way to its port; with no effect but on the
// environment's working state, which the full way sets afresh.
template <class Family>
FWD_INLINE bool find_plain_way(env_t env, vlib_buffer_t& buffer, plain_ip_way<Family>& way) {
    using memo = lookup_memo<Family, memo_slot::forward>;
    if (buffer.chained()) return false;
    const vek_vnet_buffer_st& metadata = vek_buffer(buffer);
    auto& ip = header_at<typename Family::header>(env->pkt_start + env->baf[baf_f::l3_offset]);
    way.ip = &ip;

    // The ingress stage, which routes a racetrack packet in the global table.
    way.in = table_entry<ING_UIDB_STR>(env->baf[baf_f::uidb_index]);
    if (!way.in || !memo::holds(metadata, 0, ip.dst)) return false;
    const ip_ufib_leaf_st* const leaf = table_entry<IP_LEAF_STR>(metadata.fwd_leaf_index);
    if (!leaf || !(way.adjacency = plain_adjacency<Family>(env, *leaf))) return false;

    // The egress stage, which finds the packet whole behind its fabric header.
    const txadj_fields_st& adjacency = *way.adjacency;
    way.length = ip.packet_length();
    if constexpr (Family::is_v6) {
        if (!is_racetrack_next_header(ip.protocol) || ipv6_ext_hdr_parse(env, ip) != RC_SUCCESS) return false;
    } else {
        if (!ipv4_is_whole(env, ip)) return false;
    }
    if (has_exception(adjacency)) return false;
    way.out = table_entry<EGR_UIDB_STR>(adjacency[txadj_f::uidb_index]);
    if (!way.out || !is_line_up(*way.out) || !within_mtu(adjacency, way.length) || is_bundle(*way.out))
        return false;
    way.port_id = (*way.out)[uidb_egr_st::port_id];
    way.port = table_entry<EGR_PORT_STR>(way.port_id);
    if (!way.port || !is_plain_egress<Family>(*way.out, *way.port)) return false;
    const wred_q_tbl_result_st* const queue = table_entry<WRED_STR>((*way.port)[egress_port_st::egr_def_qid]);
    if (!queue || tail_drops(env, *queue)) return false;

    // Both stages' headers fit in front of the packet, and the way to the line is straight to the port, or to
    // the traffic manager of this thread, which every packet for the line then takes.
    const size_t headers = std::max<size_t>(fab_f::uni::layout.length, ethernet_header_length(*way.out));
    if (!fits_in_front(buffer, start_of(ip), headers)) return false;
    const u16 port_index = u16(way.port_id);  // as the metadata holds it
    way.sw_if_index = port_maps.port_index_to_sw_if_index[port_index];
    const line_choice line = choose_line_of(port_index, way.sw_if_index);
    way.hw_index = line.next;
    way.to_traffic_manager = line.way == line_way::traffic_manager;
    return line.way == line_way::port || way.to_traffic_manager;
}

// What both stages do to the packet and count, as they do it.
template <class Family>
FWD_INLINE void forward_plain(env_t env, vlib_buffer_t& buffer, const plain_ip_way<Family>& way) {
    auto& ip = *way.ip;
    const txadj_fields_st& adjacency = *way.adjacency;
    const uidb_egr_st& out = *way.out;

    // Ingress: the TTL and the receiving interface; and the class of service that the fabric header carries,
    // which only the interface's tags show.
    if (out[egr_l3_f::vlan_tag1_en])
        env->internal_qos_info = {
            .info16 = initial_internal_qos(ip.traffic_class(), received_drop_eligible(env)).info16};
    ip.decrement_ttl();
    count_ip_input(env, *way.in, STATS_IF_LAYER2_UCAST_INPUT_CNT, Family::unicast_input_stat,
                   env->curr_pkt_len, env->baf[baf_f::l3_offset]);

    // Egress: the queue, the header, the adjacency and the interface; then the port.
    env->egr_uidb.point_to(&out);
    env->egr_port.point_to(way.port);
    env->egr_port_id = way.port_id;
    env->queue_id = (*way.port)[egress_port_st::egr_def_qid];
    const u32 l2_length = ethernet_header_length(out), l2_frame_len = l2_length + way.length;
    count_queue_sent(env, (*way.port)[egress_port_st::dflt_q_stats_ptr], l2_frame_len + fcs_length);
    // The header goes straight in front of the packet, where the full way moves it to.
    u8* const frame = start_of(ip) - l2_length;
    line_hdr_write_at(frame, env, adjacency[txadj_f::dest_mac], Family::ether_type);
    count_pair(env, adjacency_stats_ptr<Family>(adjacency), way.length);
    count_egress_interface(env, out, l2_frame_len);
    transmit_to_line_in_place(env, frame, l2_frame_len);
    cross_fabric(vek_buffer(buffer));
    buffer.sw_if_index[TX] = way.sw_if_index;
}

}  // namespace

lean_pass::lean_pass(vlib_main_t& vm, stage_sender& out) : egress_(egress_node(vm)), out_(out) {}

lean_pass::~lean_pass() {
    if (forwarded_) egress_.count(STAGE_RECEIVED, forwarded_);
}

template <class Family>
bool lean_pass::forward(env_t env, vlib_buffer_t& buffer, u32 index) {
    start_packet(env, buffer);
    plain_ip_way<Family> way;
    if (!find_plain_way(env, buffer, way)) return false;
    forward_plain(env, buffer, way);
    if (!way.to_traffic_manager) return sent(index, way.hw_index);
    out_.to_traffic_manager(index);
    ++forwarded_;
    return true;
}
template bool lean_pass::forward<ipv4_family>(env_t, vlib_buffer_t&, u32);
template bool lean_pass::forward<ipv6_family>(env_t, vlib_buffer_t&, u32);

bool lean_pass::swap(env_t env, vlib_buffer_t& buffer, u32 index) {
    start_packet(env, buffer);
    const std::optional<u32> port = forward_plain_swap(env, buffer);
    return port && sent(index, *port);
}

bool lean_pass::cross_connect(env_t env, vlib_buffer_t& buffer, u32 index) {
    start_packet(env, buffer);
    const std::optional<u32> port = forward_plain_cross_connect(env, buffer);
    return port && sent(index, *port);
}

bool lean_pass::bridge(env_t env, vlib_buffer_t& buffer, u32 index) {
    start_packet(env, buffer);
    const std::optional<u32> port = forward_plain_bridged(env, buffer);
    return port && sent(index, *port);
}

}  // namespace fwd
