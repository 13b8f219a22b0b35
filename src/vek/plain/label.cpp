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

// The entries that a plain swap's way reads, where they lie, and what follows from them.
struct plain_swap_way {
    const mpls_hdr_st* top;
    const uidb_ing_st* in;
    const nrldi_st* hop;  // as the egress stage finds it again by the local label
    const txadj_fields_st* adjacency;
    u32 length;  // from the label on
    plain_way_out out;
};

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

// Whether the packet, just started, is a plain swap all the way to its port.
FWD_INLINE bool find_plain_swap(env_view env, const vlib_buffer_t& buffer, plain_swap_way& way) {
    way.in = table_entry_view<ING_UIDB_STR>(env->baf[baf_f::uidb_index]);
    if (!way.in || !has_no_mpls_ing_features(*way.in)) return false;
    way.top = label_at(env, env->pkt_start + env->baf[baf_f::l3_offset]);
    if (!way.top || !way.top->eos() || way.top->label() <= MPLS_MAX_RESERVED_LABEL) return false;
    way.length = env->length_from(start_of(*way.top));

    // The ingress stage: the leaf's next hop, which has a local label and a plain adjacency.
    const label_ufib_leaf_fields_st* const leaf = plain_leaf(way.top->label(), way.in);
    const nrldi_st* const first = leaf ? swapping_hop_of(*leaf) : nullptr;
    if (!first || !(*first)[nrldi_f::local_label_valid]) return false;
    const auto* const rx_adj = table_entry_view<RX_ADJ_STR>((*first)[nrldi_f::non_te::rx_adj_ptr]);
    if (!rx_adj || !is_plain_rx_adj(*rx_adj)) return false;

    // The egress stage, which follows the leaf of that local label to the hop that swaps it.
    const u32 local = (*first)[nrldi_f::local_label][mpls_label_st::label];
    const label_ufib_leaf_fields_st* const again =
        local > MPLS_MAX_RESERVED_LABEL ? plain_leaf(local, nullptr) : nullptr;
    if (!again || !(way.hop = swapping_hop_of(*again))) return false;
    way.adjacency = table_entry_view<TX_ADJ_STR>((*way.hop)[nrldi_f::non_te::tx_adj_ptr]);
    if (!way.adjacency || has_exception(*way.adjacency) || !within_mtu(*way.adjacency, way.length))
        return false;

    // Both stages' headers fit in front of the label, and the way to the line is straight to the port.
    return find_plain_way_out(env, buffer, (*way.adjacency)[txadj_f::uidb_index], labelled_way_out{},
                              start_of(*way.top), way.out);
}

// What both stages do to the packet and count, as they do it.
FWD_INLINE void forward_swap(env_t env, vlib_buffer_t& buffer, const plain_swap_way& way) {
    mpls_hdr_st& top = env->writable(*way.top);
    const txadj_fields_st& adjacency = *way.adjacency;
    const uidb_egr_st& out = *way.out.out;

    // Ingress: the class of service from the label, which the fabric header carries; the TTL; the
    // receiving interface.
    init_internal_qos_mpls_ing(env, top.exp());
    top.set_ttl(top.ttl() - 1);
    const u32 stats_p = (*way.in)[uidb_ing_st::stats_p], l3_offset = env->baf[baf_f::l3_offset];
    count_pair(env, stats_p + STATS_IF_LAYER2_UCAST_INPUT_CNT, env->curr_pkt_len);
    count_pair(env, stats_p + STATS_IF_PROTO_MPLS_INPUT_CNT, env->curr_pkt_len - l3_offset);

    // Egress: the class as the fabric header gave it; the next hop's label; the interface, the queue and
    // the header; then the port.
    env->internal_qos_info = {.info16 = env->internal_qos_info.info16};
    env->tunnel_marking_performed = false;
    count_pair(env, (*way.hop)[nrldi_f::label_stats_index], way.length - label_length);
    top.set_label((*way.hop)[nrldi_f::output_label][mpls_label_st::label]);
    const u16 uidb_index = adjacency[txadj_f::uidb_index];
    env->flags2.queue_en = false;
    env->egr_uidb_index = uidb_index;
    env->l2_hdr_len = ethernet_header_length(out);
    env->l2_frame_len = env->l2_hdr_len + way.length;
    env->tm_stats_ptr = (*way.out.port)[egress_port_st::dflt_q_stats_ptr];
    const auto send = [&]() __attribute__((always_inline)) {
        take_egr_extensions(env, uidb_index);
        // The header goes straight in front of the label, where the full way moves it to.
        u8* const frame = start_of(top) - env->l2_hdr_len;
        line_hdr_write_at(frame, env, adjacency[txadj_f::dest_mac], ETHERTYPE_MPLS);
        count_mpls_sent(env, adjacency, way.length);
        transmit_to_line_in_place(env, frame, env->l2_frame_len);
    };
    send_plain_way_out(env, buffer, way.out, env->l2_frame_len + fcs_length, send);
    cross_fabric(vek_buffer(buffer));
}

}  // namespace

u32 forward_plain_swap(env_t env, vlib_buffer_t& buffer) {
    return forward_plainly<plain_swap_way, find_plain_swap, forward_swap>(env, buffer);
}

}  // namespace fwd
