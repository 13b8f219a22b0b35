#include "vek/plain/label.h"

#include "dplane/callouts/ip_egress.h"
#include "dplane/callouts/mpls_egress.h"
#include "dplane/callouts/mpls_ingress.h"
#include "dplane/ip/egress/rewrite.h"
#include "dplane/ip/ingress/chain.h"
#include "dplane/line.h"
#include "dplane/mpls/egress/second_half.h"
#include "dplane/mpls/ingress/packet.h"
#include "dplane/qos/initial.h"
#include "npu/fabric.h"
#include "vek/plain/way_out.h"

namespace fwd {

namespace {

// The leaf of a label that both stages follow plainly to one next hop; null if it is not such.
FWD_INLINE const label_ufib_leaf_fields_st* plain_leaf(u32 label, const uidb_ing_st* in) {
    using f = label_leaf_f;
    const auto* const leaf = table_entry<MPLS_LEAF_STR>(label_ufib_leaf_index(label, true));
    if (!leaf || has_leaf_exception(*leaf) || (*leaf)[f::collapsed] || !(*leaf)[f::non_recursive] ||
        is_vc_label(*leaf) || (*leaf)[f::ecmp_size] != 1 || (in && !may_use_label(*in, *leaf)))
        return nullptr;
    return leaf;
}

// A next hop that gives the packet a label of its own and leads it straight to its adjacency: not shared
// out by forward class, collapsed, into a bridge, tree, tunnel or segment-routed path, and with one label.
FWD_INLINE bool is_swapping_next_hop(const nrldi_st& hop) {
    using f = nrldi_f;
    return hop[f::rx_adj] && hop[f::label_1_valid] &&
           !any_set(hop, f::pbts, f::ldi_collapsed, f::bvi, f::mldp, f::te_ip_frr_adj, f::nh_id_valid,
                    f::label_2_valid, f::sr_te_lspa_valid);
}

FWD_INLINE const nrldi_st* swapping_hop_of(const label_ufib_leaf_fields_st& leaf) {
    const nrldi_st* const hop = table_entry<NR_LDI_STR>(leaf[label_leaf_f::nr_fwd::nrldi_ptr]);
    return hop && is_swapping_next_hop(*hop) ? hop : nullptr;
}

// A labelled packet's way out: to an interface that is up and no bundle, with a port that asks nothing of
// it, room for both stages' headers, and straight to the port.
struct labelled_way_out : line_to_port {
    FWD_INLINE static bool interface(const uidb_egr_st& out) { return is_line_up(out) && !is_bundle(out); }
    FWD_INLINE static bool port(const uidb_egr_st& out, const egress_port_st& port) {
        return is_plain_mpls_egress(out, port, egr_pass::mpls);
    }
    FWD_INLINE static size_t room(const uidb_egr_st& out) {
        return std::max<size_t>(fab_f::uni::layout.length, ethernet_header_length(out));
    }
};

// Whether the entries leave the packets of `label` from the interface `in` a plain swap all the way to their
// port, as far as they can say; the way is then in `way`, but for what each packet adds to it. They read
// table entries and the ports' maps alone, so that what they find holds for every packet of the frame.
FWD_INLINE bool find_plain_swap(const uidb_ing_st* in, u32 label, plain_swap_way& way) {
    if (!in || !has_no_mpls_ing_features(*in)) return false;
    way.in = in;

    // The ingress stage: the leaf's next hop, which has a local label and a plain adjacency.
    const label_ufib_leaf_fields_st* const leaf = plain_leaf(label, in);
    const nrldi_st* const first = leaf ? swapping_hop_of(*leaf) : nullptr;
    if (!first || !(*first)[nrldi_f::local_label_valid]) return false;
    const auto* const rx_adj = table_entry_view<RX_ADJ_STR>((*first)[nrldi_f::non_te::rx_adj_ptr]);
    if (!rx_adj || !is_plain_rx_adj(*rx_adj)) return false;

    // The egress stage, which follows the leaf of that local label to the hop that swaps it.
    const u32 local = (*first)[nrldi_f::local_label][mpls_label_st::label];
    const label_ufib_leaf_fields_st* const again =
        local > MPLS_MAX_RESERVED_LABEL ? plain_leaf(local, nullptr) : nullptr;
    if (!again || !(way.hop = swapping_hop_of(*again))) return false;
    way.output_label = (*way.hop)[nrldi_f::output_label][mpls_label_st::label];
    const auto* const adjacency = table_entry_view<TX_ADJ_STR>((*way.hop)[nrldi_f::non_te::tx_adj_ptr]);
    if (!adjacency || has_exception(*adjacency)) return false;
    plain_egress& egress = way.egress;
    egress.adjacency = adjacency;
    egress.mtu = l3_mtu_of(*adjacency);

    // The way to the line is straight to the port.
    if (!find_plain_way_out_entries((*adjacency)[txadj_f::uidb_index], labelled_way_out{}, egress))
        return false;
    egress.l2_length = ethernet_header_length(*egress.out);
    way.room = labelled_way_out::room(*egress.out);
    return true;
}

// The way of the packets of `label` from the interface `uidb_index`, with none of them counted yet.
FWD_INLINE void find_swap_way(env_t env, u32 uidb_index, u32 label, plain_swap_way& way) {
    way.packets = 0;
    way.frame_bytes = way.length = 0;
    way.plain = find_plain_swap(table_entry_view<ING_UIDB_STR>(uidb_index), label, way);
    // A header without tags is every packet's; one with them carries each packet's class of service.
    way.steady = way.plain && build_plain_line_header(env, way.egress, way.room, ETHERTYPE_MPLS, way.header);
    way.straight = way.steady && !way.egress.queue_full;
}

// What both stages do to a packet of a way whose header is not built, and count, as they do it, but that
// the counts are added up for the way.
FWD_INLINE void forward_swap(env_t env, vlib_buffer_t& buffer, mpls_hdr_st& top, const plain_swap_way& way) {
    const txadj_fields_st& adjacency = *way.egress.adjacency;
    const uidb_egr_st& out = *way.egress.out;
    const u32 length = way.egress.length;

    // Ingress: the class of service from the label, which the fabric header carries; the TTL.
    init_internal_qos_mpls_ing(env, top.exp());
    top.set_ttl(top.ttl() - 1);

    // Egress: the class as the fabric header gave it; the next hop's label; the interface, the queue and
    // the header; then the port.
    env->internal_qos_info = {.info16 = env->internal_qos_info.info16};
    env->tunnel_marking_performed = false;
    top.set_label(way.output_label);
    const u16 uidb_index = adjacency[txadj_f::uidb_index];
    env->flags2.queue_en = false;
    env->egr_uidb_index = uidb_index;
    env->l2_hdr_len = ethernet_header_length(out);
    env->l2_frame_len = env->l2_hdr_len + length;
    env->tm_stats_ptr = (*way.egress.port)[egress_port_st::dflt_q_stats_ptr];
    send_plain_way_out_uncounted(
        env, buffer, way.egress, [&]() __attribute__((always_inline)) {
            take_egr_extensions(env, uidb_index);
            // The header goes straight in front of the label, where the full way moves it to.
            u8* const frame = start_of(top) - env->l2_hdr_len;
            line_hdr_write_at(frame, env, adjacency[txadj_f::dest_mac], ETHERTYPE_MPLS);
            transmit_to_line_in_place(env, frame, env->l2_frame_len);
        });
}

// Whether the packet, of `top`, takes the way plainly; and if so, forwards it by the way and adds it to the
// way's counts. Its header was built with the way where the way is steady.
FWD_INLINE bool forward_by_way(env_t env, vlib_buffer_t& buffer, mpls_hdr_st& top, plain_swap_way& way) {
    const u32 length = u32(env->length_from(start_of(top)));
    if (!way.plain || !within_mtu(way.egress.mtu, length) ||
        !plain_way_out_takes(env_view(env), std::as_const(buffer), start_of(top), way.room, way.egress))
        return false;
    way.egress.length = length;
    if (way.steady) [[likely]] {
        // In one buffer, whose length is the packet's: it is whole from the label on.
        send_plain_egress_built<true>(buffer, start_of(top), way.egress, way.header);
        top.set_ttl(top.ttl() - 1);
        top.set_label(way.output_label);
    } else {
        forward_swap(env, buffer, top, way);
    }
    way.packets += 1;
    way.frame_bytes += env->curr_pkt_len;
    way.length += length;
    cross_fabric(vek_buffer(buffer));
    return true;
}

// The same for a packet of a straight way, with no environment started: every step that it takes reads the
// packet's buffer alone. The packet is in one buffer, whose length, `frame_length`, is the packet's, and its
// label lies whole in it, `length` bytes from the end; so of what forward_by_way() asks of it, the MTU and
// the room in front are left to test.
FWD_INLINE bool forward_straight(vlib_buffer_t& buffer, mpls_hdr_st& top, u32 frame_length, u32 length,
                                 plain_swap_way& way) {
    if (!within_mtu(way.egress.mtu, length) || !room_in_front(buffer, start_of(top), way.room)) return false;
    way.egress.length = length;
    send_plain_egress_built<true>(buffer, start_of(top), way.egress, way.header);
    top.set_ttl(top.ttl() - 1);
    top.set_label(way.output_label);
    way.packets += 1;
    way.frame_bytes += frame_length;
    way.length += length;
    cross_fabric(vek_buffer(buffer));
    return true;
}

// Declines a packet not yet started, having started it: what a packet declined leaves for the steps after.
FWD_COLD u32 start_declined(env_t env, vlib_buffer_t& buffer) {
    start_packet(env, buffer);
    return not_forwarded;
}

// What both stages count for the packets that took the way: the receiving interface's two pairs, the
// label's, the queue's, the adjacency's and the sending interface's.
void count_swap_way(env_t env, const plain_swap_way& way) {
    const u32 packets = way.packets;
    const u32 stats_p = (*way.in)[uidb_ing_st::stats_p];
    count_pairs(env, stats_p + STATS_IF_LAYER2_UCAST_INPUT_CNT, packets, way.frame_bytes);
    count_pairs(env, stats_p + STATS_IF_PROTO_MPLS_INPUT_CNT, packets, way.length);
    count_pairs(env, (*way.hop)[nrldi_f::label_stats_index], packets,
                way.length - u64{packets} * label_length);
    const plain_egress& egress = way.egress;
    const u64 l2_frame_len = way.length + u64{packets} * egress.l2_length;
    count_queue_sent(env, (*egress.port)[egress_port_st::dflt_q_stats_ptr], packets,
                     l2_frame_len + u64{packets} * fcs_length);
    count_pairs(env, (*egress.adjacency)[txadj_f::adj_stats_index], packets, way.length);
    count_egress_interface(env, *egress.out, packets, l2_frame_len);
}

// A way's key: the receiving interface and the label.
FWD_INLINE u64 swap_key(u32 uidb_index, u32 label) { return u64{uidb_index} << 32 | label; }

}  // namespace

plain_swaps& plain_swaps::of_frame() {
    static thread_local thread_memo<plain_swaps> swaps;
    return swaps.in_frame();
}

// The packet's label is read from its buffer, in which the packet lies whole: it must be its only one, and
// no reserved label, as the full way takes it.
u32 plain_swaps::forward(env_t env, vlib_buffer_t& buffer) {
    const baf_hdr_ing_st& baf = vek_buffer(buffer).baf_hdr;
    const u32 frame_length = buffer.current_length, l3_offset = baf[baf_f::l3_offset];
    if (l3_offset + label_length > frame_length) [[unlikely]]
        return start_declined(env, buffer);
    mpls_hdr_st& top = header_at<mpls_hdr_st>(buffer.current() + l3_offset);
    if (!top.eos() || top.label() <= MPLS_MAX_RESERVED_LABEL) [[unlikely]]
        return start_declined(env, buffer);
    const u64 key = swap_key(baf[baf_f::uidb_index], top.label());
    plain_swap_way* const way = ways_.find(key);
    if (way && way->straight) [[likely]]
        return forward_straight(buffer, top, frame_length, frame_length - l3_offset, *way)
                   ? way->egress.hw_index
                   : start_declined(env, buffer);
    return forward_started(env, buffer, top, key, way);
}

// A packet that took no straight way, `way` if the frame has met it, with the key `key`; started here.
u32 plain_swaps::forward_started(env_t env, vlib_buffer_t& buffer, mpls_hdr_st& top, u64 key,
                                 plain_swap_way* way) {
    start_packet(env, buffer);
    if (!way) [[unlikely]]
        return forward_by_new_way(env, buffer, env->writable(top), key);
    return forward_by_way(env, buffer, env->writable(top), *way) ? way->egress.hw_index : not_forwarded;
}

// The packet's way, not yet met in the frame: kept for the frame's later packets of it, or found for the
// packet alone once the frame keeps no more.
u32 plain_swaps::forward_by_new_way(env_t env, vlib_buffer_t& buffer, mpls_hdr_st& top, u64 key) {
    plain_swap_way* const kept = ways_.keep(key);
    plain_swap_way& way = kept ? *kept : alone_;
    find_swap_way(env, u32(key >> 32), top.label(), way);
    if (!forward_by_way(env, buffer, top, way)) return not_forwarded;
    if (!kept) {
        count_swap_way(env, way);
        way.packets = 0;
    }
    return way.egress.hw_index;
}

void plain_swaps::count(env_t env) {
    const std::span<plain_swap_way> ways = ways_.values();
    for (u32 slot = 1; slot < ways.size(); ++slot) {
        plain_swap_way& way = ways[slot];
        if (!way.packets) continue;
        count_swap_way(env, way);
        way.packets = 0;
        way.frame_bytes = way.length = 0;
    }
}

}  // namespace fwd
