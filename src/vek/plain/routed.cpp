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
#include "vek/ingress_ip.h"
#include "vek/plain/bridge.h"
#include "vek/plain/circuit.h"
#include "vek/plain/egress.h"
#include "vek/plain/label.h"
#include "vek/plain/plain.h"

namespace fwd {

namespace {

// The entries that a plain packet's way reads, where they lie, and what follows from them.
template <class Family>
struct plain_ip_way {
    typename Family::header* ip;
    const uidb_ing_st* in;
    plain_egress egress;
};

// The transmit adjacency of a leaf that both walks take plainly: one path, folded into the leaf or a group
// of one next hop, with nothing for either stage to do on the way. Null if there is none such.
template <class Family>
FWD_INLINE const txadj_fields_st* plain_adjacency(env_t env, const ip_ufib_leaf_st& leaf) {
    constexpr ing_fwd_thread_st thread = ing_thread::unicast<Family>;
    constexpr egr_pass pass = dplane_family<Family>::unicast_pass;
    const bool by_nhindex = leaf_by_nhindex(thread, leaf);
    if (!is_route(leaf) || leaf.has_exception() || any_set(leaf, leaf_f::recursive, leaf_f::r_no_labels) ||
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
    const txadj_fields_st* const adjacency = leaf ? plain_adjacency<Family>(env, *leaf) : nullptr;
    if (!adjacency) return false;

    // The egress stage, which finds the packet whole behind its fabric header; and both stages' headers fit
    // in front of it.
    const u32 length = ip.packet_length();
    if constexpr (Family::is_v6) {
        if (!is_racetrack_next_header(ip.protocol) || ipv6_ext_hdr_parse(env, ip) != RC_SUCCESS) return false;
    } else {
        if (!ipv4_is_whole(env, ip)) return false;
    }
    return find_plain_egress<Family>(env, buffer, start_of(ip), *adjacency, length, fab_f::uni::layout.length,
                                     way.egress);
}

// What both stages do to the packet and count, as they do it.
template <class Family>
FWD_INLINE void forward_plain(env_t env, vlib_buffer_t& buffer, const plain_ip_way<Family>& way) {
    auto& ip = *way.ip;

    // Ingress: the TTL and the receiving interface; and the class of service that the fabric header carries,
    // which only the interface's tags show.
    if ((*way.egress.out)[egr_l3_f::vlan_tag1_en])
        env->internal_qos_info = {
            .info16 = initial_internal_qos(ip.traffic_class(), received_drop_eligible(env)).info16};
    ip.decrement_ttl();
    count_ip_input(env, *way.in, STATS_IF_LAYER2_UCAST_INPUT_CNT, Family::unicast_input_stat,
                   env->curr_pkt_len, env->baf[baf_f::l3_offset]);

    // Egress.
    send_plain_egress<Family>(env, buffer, start_of(ip), way.egress);
    cross_fabric(vek_buffer(buffer));
}

}  // namespace

template <class Family>
bool plain_packets::forward(env_t env, vlib_buffer_t& buffer, u32 index) {
    start_packet(env, buffer);
    plain_ip_way<Family> way;
    if (!find_plain_way(env, buffer, way)) return false;
    forward_plain(env, buffer, way);
    return way.egress.to_traffic_manager ? sent_.to_traffic_manager(index)
                                         : sent_.to_port(index, way.egress.hw_index);
}
template bool plain_packets::forward<ipv4_family>(env_t, vlib_buffer_t&, u32);
template bool plain_packets::forward<ipv6_family>(env_t, vlib_buffer_t&, u32);

bool plain_packets::swap(env_t env, vlib_buffer_t& buffer, u32 index) {
    start_packet(env, buffer);
    const u32 port = forward_plain_swap(env, buffer);
    return port != not_forwarded && sent_.to_port(index, port);
}

bool plain_packets::cross_connect(env_t env, vlib_buffer_t& buffer, u32 index) {
    start_packet(env, buffer);
    const u32 port = forward_plain_cross_connect(env, buffer);
    return port != not_forwarded && sent_.to_port(index, port);
}

bool plain_packets::bridge(env_t env, vlib_buffer_t& buffer, u32 index) {
    start_packet(env, buffer);
    const u32 port = forward_plain_bridged(env, buffer);
    return port != not_forwarded && sent_.to_port(index, port);
}

}  // namespace fwd
