#include <optional>

#include "dplane/acl/ip_search.h"
#include "dplane/callouts/ip_egress.h"
#include "dplane/callouts/ip_ingress.h"
#include "dplane/family.h"
#include "dplane/ip/egress/chain.h"
#include "dplane/ip/egress/rewrite.h"
#include "dplane/ip/egress/second_half.h"
#include "dplane/ip/egress/unicast.h"
#include "dplane/ip/ingress/chain.h"
#include "dplane/ip/ingress/route.h"
#include "dplane/ipfeatures/urpf.h"
#include "dplane/pbr/pbr.h"
#include "dplane/qos/initial.h"
#include "dplane/qos/qos.h"
#include "npu/flow_hash.h"
#include "npu/route.h"
#include "vek/ingress_ip.h"
#include "vek/plain/bridge.h"
#include "vek/plain/circuit.h"
#include "vek/plain/egress.h"
#include "vek/plain/gre.h"
#include "vek/plain/label.h"
#include "vek/plain/plain.h"
#include "vek/plain/srv6.h"

namespace fwd {

namespace {

// The entries between a leaf and its transmit adjacency, where it has them.
struct plain_hops {
    const nrldi_st* hop = nullptr;
    const rxadj_fields_st* receive = nullptr;
};

// The transmit adjacency of a leaf that both walks take plainly: one path, folded into the leaf or a group
// of one next hop, with nothing for either stage to do on the way. Null if there is none such; the entries
// read on the way to it in `hops`. Besides the entries it reads only the flags of the packet just started,
// which are clear.
template <class Family>
FWD_INLINE const txadj_fields_st* plain_adjacency(env_view env, const ip_ufib_leaf_st& leaf,
                                                  plain_hops& hops) {
    constexpr ing_fwd_thread_st thread = ing_thread::unicast<Family>;
    constexpr egr_pass pass = dplane_family<Family>::unicast_pass;
    const bool by_nhindex = leaf_by_nhindex(thread, leaf);
    if (!is_route(leaf) || leaf.has_exception() || any_set(leaf, leaf_f::recursive, leaf_f::r_no_labels) ||
        by_nhindex)
        return nullptr;
    if (is_folded_leaf(leaf, by_nhindex))
        return has_folded_exception(leaf)
                   ? nullptr
                   : table_entry_view<TX_ADJ_STR>(leaf[leaf_f::fast_switch::tx_adj_ptr]);

    if (leaf[leaf_f::ecmp_size] != 1) return nullptr;
    const nrldi_st* const hop = table_entry_view<NR_LDI_STR>(leaf[leaf_f::nr_fwd::nrldi_ptr]);
    if (!hop || !is_plain_ing_next_hop(env, thread, *hop) || (*hop)[nrldi_f::nh_id_valid] ||
        !is_plain_next_hop(pass, *hop))
        return nullptr;
    const auto* const rx_adj = table_entry_view<RX_ADJ_STR>((*hop)[nrldi_f::non_te::rx_adj_ptr]);
    if (!rx_adj || !is_plain_rx_adj(*rx_adj)) return nullptr;
    hops = {hop, rx_adj};
    return table_entry_view<TX_ADJ_STR>((*hop)[nrldi_f::non_te::tx_adj_ptr]);
}

// Notes the entries of a plain way and their bytes (plain_way_sources).
FWD_INLINE void note_sources(const ip_ufib_leaf_st& leaf, const plain_hops& hops, const plain_egress& way,
                             plain_way_sources& sources) {
    const auto note = [&](size_t n, const void* entry) __attribute__((always_inline)) {
        static_assert(sizeof sources.were[0] == 32);
        sources.at[n] = entry ? static_cast<const u8*>(entry) : sources.were[n];
        if (entry) std::memcpy(sources.were[n], entry, 32);
    };
    static_assert(sizeof(ip_ufib_leaf_st) == 32 && sizeof(nrldi_st) == 32 && sizeof(txadj_fields_st) == 32 &&
                  sizeof(uidb_egr_st) == 32 && sizeof(egress_port_st) == 32 && sizeof(rxadj_fields_st) == 16);
    note(0, &leaf);
    note(1, hops.hop);
    note(2, way.adjacency);
    note(3, way.out);
    note(4, way.port);
    sources.receive_at = hops.receive ? reinterpret_cast<const u8*>(hops.receive) : sources.receive_was;
    if (hops.receive) std::memcpy(sources.receive_was, hops.receive, 16);
}

// The header of a packet, just started, that both stages take up as they find it: whole, and for IPv6 with
// its upper layer straight behind it, as `chain` then says.
template <class Family>
FWD_INLINE bool is_plain_header(env_view env, const typename Family::header& ip, ipv6_chain& chain) {
    if constexpr (Family::is_v6)
        return is_racetrack_next_header(ip.protocol) && ipv6_ext_hdr_found(env, ip, chain);
    else
        return ipv4_is_whole(env, ip);
}

// A packet of the normal pipeline that the ingress stage takes as it takes one of the racetrack: for no
// group, with no options to read and a TTL to spare, on an interface of no subscribers.
template <class Family>
FWD_INLINE bool is_plain_normal_packet(env_view env, const typename Family::header& ip) {
    return !env->baf[Family::is_mcast] && !env->baf[baf_f::mark_l3::read_bng_uidb_ext] &&
           !must_read_options(env, ip) && ip.ttl >= 2;
}

// Searches the receiving interface's access list, `list`, for an IPv4 packet as the ingress stage does, by
// the TTL that it came with, and answers whether the line found does no more than count it, on `pair` if it
// has a counter for the interface. A miss, which is counted, and a line that does more are for the full way.
FWD_INLINE bool only_counted_by_acl(env_view env, const ipv4_hdr_st& ip, acl_info_st list,
                                    std::optional<u32>& pair) {
    classification_st search;  // of which the match is kept, and the class searched for where the line asks
    keep_match(search, acl_search::match_ip(env, list, ip, upper_layer(env, ip), ip.ttl));
    if (!search.match) return false;
    const acl_str& line = tcam_result<ACL_STR>(search.match);
    if (acl_line_acts(line) || acl_line_redirects(line)) return false;
    acl_part_3(search, line, env->baf[baf_f::uidb_index]);
    pair = acl_line_pair(search, line);
    return true;
}

// Whether the packet's source passes the interface's reverse-path check. The check reads no more of the
// packet than its source's leaf, but for the bootstrap packet of strict mode, which passes whatever the
// leaf: a leaf that has let one packet through lets the frame's others through too. The leaf of a plain
// way is a route with no exception, so no IPv6 neighbour's exemption applies.
template <class Family>
FWD_INLINE bool passes_plain_source_check(env_view env, const typename Family::header& ip,
                                          plain_input& input) {
    const u32 leaf_index = input.source ? lookup_source<Family>(env, input.vrf, ip.src) : 0;
    if (leaf_index && input.passing_sources.find(leaf_index)) return true;
    const ip_ufib_leaf_st* const source = leaf_index ? table_entry_view<IP_LEAF_STR>(leaf_index) : nullptr;
    if (!ip_urpf_source_passes<Family>(source, *input.in, env->baf[baf_f::uidb_index], ip)) return false;
    if constexpr (!Family::is_v6)
        if (leaf_index && !ip.is_bootstrap())
            if (bool* const passing = input.passing_sources.keep(leaf_index)) *passing = true;
    return true;
}

// What the QoS policy of a packet's interface gives it, for the way taken: the line that it matched, and
// that line's class's entry on the interface, which counts, polices and marks it; no entry if the policy is
// off or the class has none there.
struct plain_qos {
    u32 match = 0;
    const qos_intf_fields_st* entry = nullptr;
};

// What the ingress stage's reverse-path check and QoS policy make of a packet of the normal pipeline whose
// interface has either on: whether its source passes, where it is checked; and its class, `qos`, if the
// policy has it classify the packet and the class has an entry there, whose policers must then drop at no
// colour, so that whatever colour the packet meets it is forwarded. A packet that fails the check, that
// the policy misses (which is counted), or whose class may drop it, is for the full way. The policy is
// searched for the packet as it arrived: the TTL that it came with, the Layer 2 header that the input node
// found, and the marks that it starts with.
template <class Family>
FWD_INLINE bool passes_plain_features(env_view env, const typename Family::header& ip, plain_input& input,
                                      plain_qos& qos) {
    if (input.urpf && !passes_plain_source_check<Family>(env, ip, input)) return false;
    if (!input.qos) return true;
    const qos_info16_st internal =
        initial_internal_qos(ip.traffic_class(), received_drop_eligible(env)).info16;
    const u32 match =
        ipv4_ing_qos_match(env, (*input.in)[ing_l3_f::qos_info], ip, env->baf[baf_f::l3_offset], internal);
    // The port as the class's key has it: its number, and whether it is a satellite's.
    const u32 port = u32{env->baf[baf_f::baf_port]} << 1 | env->baf[baf_f::port_bits_sat];
    if (!match) return false;
    const u64 key = u64{match} << 32 | port;
    qos_ing_class found;
    if (const qos_ing_class* const known = input.qos_classes.find(key)) {
        found = *known;
    } else {
        found = l3_ing_qos_class(env, match, *input.in);
        if (qos_ing_class* const kept = input.qos_classes.keep(key)) *kept = found;
    }
    qos = {.match = match, .entry = found.entry};
    return !found.entry || !found.may_drop;
}

// What the ingress stage does to a plain packet and counts, but that the counts of the interface that
// received it are added up for the frame's plain packets. A packet that a QoS class takes, `qos`, is
// counted, policed and marked by it, after its TTL as by the ingress stage.
template <class Family>
FWD_INLINE void forward_plain_ingress(env_t env, typename Family::header& ip, plain_input& input, bool tagged,
                                      const plain_qos& qos) {
    // The TTL and the receiving interface; and the class of service that the fabric header carries, which
    // only the tags of the interface that it leaves by show.
    if (qos.entry) {
        init_internal_qos_ing(env, ip.traffic_class());
        ip.decrement_ttl();
        l3_ing_qos_class_actions(env, Family::l3_type, start_of(ip), qos.match, *qos.entry);
        env->internal_qos_info = {.info16 = env->internal_qos_info.info16};
    } else {
        if (tagged)
            env->internal_qos_info = {
                .info16 = initial_internal_qos(ip.traffic_class(), received_drop_eligible(env)).info16};
        ip.decrement_ttl();
    }
    input.add(env->curr_pkt_len, env->length_from(start_of(ip)));
}

// What both stages do to the packet and count, as they do it, but that the counts of the interface that
// received it and of its way out are added up for the frame's plain packets. The first packet to take a way
// counts its way's pairs as it goes, where the egress stage counts them: in a large table the leaf's
// adjacency and pair are its own, and the frame may bring no other packet to it, nor the pair's line stay
// near until the frame is done; a miss on that line among the packet's other work waits least.
// A packet whose interface has a QoS policy (`Featured`) may be marked, by steps that read its buffer
// as it came; any other's buffer is written before its header, whose bytes might be the buffer's fields
// for all that the compiler knows, which would have to read them again.
template <class Family, bool Straight, bool Featured>
FWD_INLINE void forward_plain(env_t env, vlib_buffer_t& buffer, typename Family::header& ip,
                              plain_input& input, plain_leaf_way& way, const plain_qos& qos) {
    // The header is built for the second packet of a way, and every packet after it copies it: a way that a
    // single packet takes, as most do in a large table, builds none.
    if (!Straight && !way.steady) [[unlikely]] {
        if (!way.met || way.tagged ||
            !(way.steady =
                  build_plain_line_header(env, way.egress, way.room, Family::ether_type, way.header))) {
            forward_plain_ingress<Family>(env, ip, input, way.tagged, qos);
            if (way.met) {
                send_plain_egress_uncounted_apart<Family>(env, buffer, start_of(ip), way.egress);
                way.packets += 1;
                way.length += way.egress.length;
            } else {
                way.met = true;
                send_plain_egress<Family>(env, buffer, start_of(ip), way.egress);
            }
            cross_fabric(vek_buffer(buffer));
            return;
        }
        way.straight = !way.egress.queue_full && !way.egress.to_traffic_manager;
    }
    if (Featured) forward_plain_ingress<Family>(env, ip, input, false, qos);
    send_plain_egress_built(buffer, start_of(ip), way.egress, way.header);
    if (!Featured) forward_plain_ingress<Family>(env, ip, input, false, qos);
    way.packets += 1;
    way.length += way.egress.length;
    cross_fabric(vek_buffer(buffer));
}

// Of a leaf whose way is not plain, the head end whose plain way its packets may take.
template <class Family>
FWD_INLINE plain_head_end head_end_of(const ip_ufib_leaf_st& leaf) {
    if (may_be_plain_srv6_head_end<Family>(leaf)) return plain_head_end::srv6;
    return may_be_plain_gre_head_end<Family>(leaf) ? plain_head_end::gre : plain_head_end::none;
}

// find_plain_egress_way, with the way out of the adjacency's interface as the frame found it, in `ways_out`.
template <class Family>
FWD_INLINE bool find_egress_way_of_frame(const txadj_fields_st& adjacency, plain_egress& way,
                                         plain_ways_out& ways_out) {
    way.adjacency = &adjacency;
    way.mtu = l3_mtu_of(adjacency);
    if (has_exception(adjacency)) return false;
    const u32 uidb_index = adjacency[txadj_f::uidb_index];
    plain_found_way_out found_now;
    const plain_found_way_out* found = ways_out.find(uidb_index + 1);
    if (!found) [[unlikely]] {
        found_now.plain = find_plain_way_out_entries(uidb_index, routed_way_out<Family>{}, found_now.way);
        if (found_now.plain) found_now.l2_length = ethernet_header_length(*found_now.way.out);
        if (plain_found_way_out* const kept = ways_out.keep(uidb_index + 1)) *kept = found_now;
        found = &found_now;
    }
    if (!found->plain) return false;
    static_cast<plain_way_out&>(way) = found->way;
    way.l2_length = found->l2_length;
    return true;
}

// What the entries make of the way of the leaf, met for the first time in the frame; and of a plain way,
// the entries that it was found from, in `sources` if given.
template <class Family>
FWD_INLINE void find_leaf_way(env_view env, const stage_sender& out, u32 leaf_index, plain_leaf_way& way,
                              plain_ways_out* ways_out, plain_way_sources* sources = nullptr) {
    way.leaf_index = leaf_index;
    way.met = false;
    way.steady = false;
    way.straight = false;
    way.packets = 0;
    way.length = 0;
    // Leaf 0 is the memo's "no route", whatever the table holds at 0, and the full way drops its packet.
    const ip_ufib_leaf_st* const leaf = leaf_index ? table_entry_view<IP_LEAF_STR>(leaf_index) : nullptr;
    plain_hops hops;
    const txadj_fields_st* const adjacency = leaf ? plain_adjacency<Family>(env, *leaf, hops) : nullptr;
    way.plain = adjacency && (ways_out ? find_egress_way_of_frame<Family>(*adjacency, way.egress, *ways_out)
                                       : find_plain_egress_way<Family>(*adjacency, way.egress));
    way.head_end = !adjacency && leaf ? head_end_of<Family>(*leaf) : plain_head_end::none;
    if (!way.plain) return;
    if (!way.egress.to_traffic_manager) way.outlet = &out.port_outlet(way.egress.hw_index);
    way.room = plain_egress_room(way.egress, fab_f::uni::layout.length);
    way.tagged = (*way.egress.out)[egr_l3_f::vlan_tag1_en];
    if (sources) note_sources(*leaf, hops, way.egress, *sources);
}

// The way of a leaf whose entries' bytes `sources` has just noted, read again after them, and not from the
// way out that the frame found: the way kept is then read no earlier than the bytes that a later frame
// compares, so that whatever writes an entry, and whenever, either the bytes differ or the way holds what the
// entry does. Answers whether the way found again is plain by the entries noted, as the sources must describe
// a way that is kept.
template <class Family>
FWD_COLD bool found_again(env_view env, const stage_sender& out, u32 leaf_index, plain_leaf_way& way,
                          const plain_way_sources& sources) {
    plain_way_sources again;
    find_leaf_way<Family>(env, out, leaf_index, way, nullptr, &again);
    return !way.plain || sources.same_entries(again);
}

}  // namespace

template <class Family>
plain_leaf_way* plain_ways<Family>::take(env_view env, const stage_sender& out, u32 leaf_index) {
    plain_leaf_way* const way = kept_.ways.keep(leaf_index);
    if (!way) [[unlikely]]
        return nullptr;
    plain_way_sources* const sources = noting_ ? &kept_.sources[kept_.ways.slot_of(*way)] : nullptr;
    find_leaf_way<Family>(env, out, leaf_index, *way, &ways_out_, sources);
    if (sources && way->plain) [[unlikely]]
        noted_ &= found_again<Family>(env, out, leaf_index, *way, *sources);
    head_ends_ |= way->head_end != plain_head_end::none;
    return way;
}

// A way that its entries leave as it was found has only its queue's fill to be asked again: the traffic
// manager's scheduler may have told the queue its length since.
template <class Family>
bool plain_ways<Family>::still_hold() {
    const std::span<plain_leaf_way> ways = kept_.ways.values();
    for (u32 slot = 1; slot < ways.size(); ++slot) {
        if (!kept_.sources[slot].hold()) return false;
        plain_leaf_way& way = ways[slot];
        way.egress.queue_full = queue_is_full(*way.egress.queue);
        way.straight = way.steady && !way.egress.queue_full && !way.egress.to_traffic_manager;
    }
    kept_.ways.carry_over();
    return true;
}

template <class Family>
plain_leaf_way& plain_ways<Family>::afresh(env_t env, const stage_sender& out, u32 leaf_index) {
    find_leaf_way<Family>(env, out, leaf_index, alone_, &ways_out_);
    if (Family::is_v6 && known_ && leaf_index != no_leaf && alone_.plain) know(env, leaf_index);
    return alone_;
}

// An IPv6 way is known where it leaves straight for its port with a header built for it, as a steady way
// does, and takes no head end. Where the leaf's slot held another's way, this takes its place.
template <class Family>
void plain_ways<Family>::know(env_t env, u32 leaf_index) {
    const plain_leaf_way& way = alone_;
    const plain_egress& egress = way.egress;
    plain_line_header header;
    if (way.head_end != plain_head_end::none || egress.to_traffic_manager || way.tagged ||
        way.room > std::numeric_limits<u8>::max() ||
        !build_plain_line_header(env, egress, way.room, Family::ether_type, header))
        return;
    plain_known_way& known = known_->slot_of(leaf_index);
    known = {.bytes = header.bytes,
             .outlet = way.outlet,
             .queue = egress.queue,
             .leaf_index = 0,
             .sw_if_index = egress.sw_if_index,
             .queue_id = header.queue_id,
             .pair = adjacency_stats_ptr<Family>(*egress.adjacency),
             .interface_pair = (*egress.out)[uidb_egr_st::stats_p],
             .queue_stats = (*egress.port)[egress_port_st::dflt_q_stats_ptr],
             .mtu = u16(egress.mtu),
             .port_id = u16(egress.port_id),
             .room = u8(way.room),
             .l2_length = u8(egress.l2_length)};
    known.leaf_index = leaf_index;
}

template <class Family>
void plain_ways<Family>::count(env_t env, const plain_leaf_way& way, const plain_tunnel_way& tunnel) {
    if (!way.packets) return;
    if (way.head_end == plain_head_end::gre) [[unlikely]]
        return count_tunnel(env, way, tunnel);
    count_plain_egress<Family>(env, way.egress, way.packets, way.length);
}

// A GRE head end's packets that took it steadily: the tunnel's adjacency and interface, as the payload's pass
// counts them, and the outer packets' way out (gre.h).
template <class Family>
void plain_ways<Family>::count_tunnel(env_t env, const plain_leaf_way& way, const plain_tunnel_way& tunnel) {
    const uidb_egr_st& interface = *tunnel.interface;
    count_pairs(env, (*tunnel.adjacency)[txadj_f::adj_stats_index], way.packets, tunnel.length);
    count_egress_interface(env, interface, way.packets,
                           tunnel.length + u64{way.packets} * ethernet_header_length(interface));
    count_plain_egress<ipv4_family>(env, way.egress, way.packets, way.length);
}

template <class Family>
plain_input* plain_ways<Family>::take_input(env_t env, u32 uidb_index) {
    count_input(env);
    // An interface that has no entry is not kept: each of its packets asks again, and takes the full way.
    const uidb_ing_st* const in = table_entry<ING_UIDB_STR>(uidb_index);
    if (!in) {
        input_.take({});
        return nullptr;
    }
    input_.take({.uidb_index = uidb_index,
                 .in = in,
                 .takes_normal = asks_at_most_acl<Family>(*in),
                 .takes_featured = asks_at_most_acl_qos_urpf<Family>(*in),
                 .acl = applies_acl<Family>(*in),
                 .acl_list = (*in)[Family::ing::acl_info],
                 .qos = (*in)[ing_l3_f::qos_en] != 0,
                 .source = (*in)[Family::ing::src_lkup_en] != 0,
                 .urpf = (*in)[Family::ing::rpf_en] != 0,
                 .vrf = u16((*in)[ing_l3_f::table_id])});
    return &input_;
}

template <class Family>
void plain_ways<Family>::count_input(env_t env) {
    if (input_.packets)
        count_ip_input(env, *input_.in, STATS_IF_LAYER2_UCAST_INPUT_CNT, Family::unicast_input_stat,
                       input_.packets, input_.frame_bytes, input_.packet_bytes);
}

// The ways may be taken by the thread's next frame where every way that this one met was plain, it kept
// them all and noted what they were found from: a way that is not plain, or a head end's, is found afresh
// by each frame.
template <class Family>
void plain_ways<Family>::count(env_t env) {
    const std::span<plain_leaf_way> ways = kept_.ways.values();
    bool all_plain = true;
    for (u32 slot = 1; slot < ways.size(); ++slot) {
        plain_leaf_way& way = ways[slot];
        count(env, way, kept_.tunnels[slot]);
        way.packets = 0;
        way.length = 0;
        all_plain &= way.plain;
    }
    count_input(env);
    if (keeps_) backoff_.fared(kept_.ways);
    if (across_) {
        kept_.keepable = keeps_ && all_plain && !head_ends_ && !kept_.ways.gave_up();
        kept_.holds = kept_.keepable && noting_ && noted_;
    }
}

// A routed packet of the racetrack is plain if it is in one buffer; the ingress stage, which routes it in
// the global table, finds its receiving interface and the leaf of its memo for its destination, and that
// leaf's way is plain; the egress stage finds it whole behind its fabric header; and it adds nothing that
// stands in the way, with room for both stages' headers in front of it. One of the normal pipeline is
// plain on the same terms, routed in its interface's table, where neither the interface nor its header
// asks more of the ingress stage, and its access list, if it has one, only counts it; so is one whose
// interface has its QoS policy or reverse-path check on too, where the packet passes the check and its
// class, if any, can drop nothing.
// The input node's pass has just looked up each packet that it gives the way, by the packet's own
// destination, in the VRF of its memo: there the memo holds the packet's destination, and only its VRF is
// asked again. A packet that comes to "vek-ingress" may have been changed since its lookup.
template <class Family, plain_packets::routed_entry Entry, plain_caller Caller>
FWD_INLINE bool plain_packets::forward_routed(env_t env, vlib_buffer_t& buffer, u32 index,
                                              plain_ways<Family>& ways, u8 way_slot) {
    using memo = lookup_memo<Family, memo_slot::forward>;
    constexpr bool featured = Entry == routed_entry::featured;
    constexpr bool normal = Entry == routed_entry::normal || featured;
    constexpr bool looked_up_here = Caller == plain_caller::input;
    // A racetrack's packet asks nothing of the environment until its way is found: an IPv4 one that finds a
    // steady way takes it with none started (forward_steadily), and so does an IPv6 one that takes a known
    // way (forward_known).
    constexpr bool steady_first = Entry == routed_entry::racetrack && !Family::is_v6;
    constexpr bool started_later = Entry == routed_entry::racetrack;
    if constexpr (!started_later) start_packet(env, buffer);
    const vek_vnet_buffer_st& metadata = vek_buffer(buffer);
    const baf_hdr_ing_st& baf = started_later ? metadata.baf_hdr : env->baf;
    auto& ip = header_at<typename Family::header>((started_later ? buffer.current() : env->pkt_start) +
                                                  baf[baf_f::l3_offset]);
    plain_input* const input = ways.input(env, baf[baf_f::uidb_index]);
    if (!input) return started_later ? start_declined(env, buffer) : false;
    if constexpr (normal)
        if (!(featured ? input->takes_featured : input->takes_normal) ||
            !is_plain_normal_packet<Family>(env, ip))
            return false;
    if (looked_up_here ? metadata.vrf != (normal ? input->vrf : 0)
                       : !memo::holds(metadata, normal ? input->vrf : 0, ip.dst))
        return started_later ? start_declined(env, buffer) : false;
    plain_leaf_way* way;
    if constexpr (steady_first) {
        // A packet whose lookup noted its way's slot takes the way there, with no find.
        way = looked_up_here && way_slot ? &ways.in_slot(way_slot) : ways.find(metadata.fwd_leaf_index);
        if (way && way->straight) [[likely]]
            return forward_steadily<Family, Caller>(env, buffer, index, ip, *input, *way);
        start_packet(env, buffer);
        if (!way) [[unlikely]]
            way = ways.taken(env, sent_.out, metadata.fwd_leaf_index);
        // An SRv6 head end's way, or a steady GRE head end's, goes straight to the head end, whose plain way
        // would only ask again what this has just found (head_end): the packet's interface, its memo and
        // its way.
        else if (way->steady && way->head_end == plain_head_end::gre)
            return gre_head_end(env, buffer, index, ways, *input, *way);
        else if (way->head_end == plain_head_end::srv6)
            return srv6_head_end<Family>(env, buffer, index, *input, *way);
    } else if constexpr (Entry == routed_entry::racetrack) {
        // An IPv6 packet of a known way takes it before its environment is started, as the IPv4 packet
        // above takes the steady way.
        way = ways.find(metadata.fwd_leaf_index);
        if (!way && by_known_way<Family, Caller>(env, buffer, index, ip, *input, ways)) return true;
        start_packet(env, buffer);
        if (!way) [[unlikely]]
            way = ways.taken(env, sent_.out, metadata.fwd_leaf_index);
    } else {
        way = ways.of(env, sent_.out, metadata.fwd_leaf_index);
    }
    // Once the frame has given up taking ways, the packet's own, found afresh and counted as it goes.
    if (!way) [[unlikely]]
        way = &ways.afresh(env, sent_.out, metadata.fwd_leaf_index);
    // Not for an interface with a QoS policy: its way in two copies would take the policy's search out of
    // line, which costs its packets more than the one test saves. Nor for a racetrack's IPv4 packet, whose
    // straight way took it above (forward_steadily): here its way was just taken or found afresh, which the
    // general form serves, so that the frame's loop holds one copy of it.
    if constexpr (!featured && !steady_first)
        if (way->straight) [[likely]]
            return forward_by_way<Family, Entry, true, Caller>(env, buffer, index, ip, *input, *way);
    return forward_by_way<Family, Entry, false, Caller>(env, buffer, index, ip, *input, *way);
}

// A racetrack's IPv4 packet of a straight way, as forward_by_way() takes it, but with no environment
// started: every step that such a way takes reads the packet's buffer and header alone, and the packet's
// extent, which start_packet() would tell the environment, comes from its buffer. A packet that the way
// declines has its environment started, as every other packet that the plain way declines.
template <class Family, plain_caller Caller>
FWD_INLINE bool plain_packets::forward_steadily(env_t env, vlib_buffer_t& buffer, u32 index,
                                                typename Family::header& ip, plain_input& input,
                                                plain_leaf_way& way) {
    // In one buffer (forwards()), whose length is the frame's: a header whole in it lies in it, so that of
    // what plain_packet_takes() asks, the MTU and the room in front are left to test.
    const u32 frame_length = buffer.current_length;
    const i32 packet_length = i32(buffer.current() + frame_length - start_of(ip));
    const u32 length = ip.packet_length();
    if (!ipv4_is_whole(ip, packet_length) || !within_mtu(way.egress.mtu, length) ||
        !room_in_front(buffer, start_of(ip), way.room))
        return start_declined(env, buffer);
    // Counted first, so that the lengths need not be kept past the stores that follow.
    input.add(frame_length, packet_length);
    send_plain_egress_built<true>(buffer, start_of(ip), way.egress, length, way.header);
    ip.decrement_ttl();
    way.packets += 1;
    way.length += length;
    cross_fabric(vek_buffer(buffer));
    // The input node's pass tells the count of what it forwarded for the frame (forwarded_in_all).
    return Caller == plain_caller::input ? sent_.to_port_told(*way.outlet, index)
                                         : sent_.to_port(*way.outlet, index);
}

// What forward_steadily() asks of the packet and does to it, by what the known way keeps of it: its header is
// whole, its upper layer straight behind it as the racetrack takes it, it fits the MTU and the room in front,
// and its queue is not full. Its counts are written as it goes, on the pairs that the way names, where those
// of a steady way are added up for its frame: a frame that leaves its packets to find their ways meets few
// of a leaf.
template <class Family, plain_caller Caller>
FWD_INLINE bool plain_packets::forward_known(env_t env, vlib_buffer_t& buffer, u32 index,
                                             typename Family::header& ip, plain_input& input,
                                             const plain_known_way& way) {
    const u32 frame_length = buffer.current_length;
    const i32 packet_length = i32(buffer.current() + frame_length - start_of(ip));
    const u32 length = ip.packet_length();
    static_assert(Family::is_v6);
    ipv6_chain chain;
    const bool whole = is_racetrack_next_header(ip.protocol) &&
                       ipv6_upper_layer_found(ip, packet_length - i32(sizeof ip), chain);
    if (!whole || !within_mtu(way.mtu, length) || !room_in_front(buffer, start_of(ip), way.room) ||
        queue_is_full(*way.queue))
        return false;
    input.add(frame_length, packet_length);
    send_plain_egress_built<true>(buffer, start_of(ip), way, length, way);
    ip.decrement_ttl();
    const u32 l2_frame_len = way.l2_length + length;
    count_queue_sent(env, way.queue_stats, l2_frame_len + fcs_length);
    count_pair(env, way.pair, length);
    count_pair(env, way.interface_pair, l2_frame_len);
    cross_fabric(vek_buffer(buffer));
    return Caller == plain_caller::input ? sent_.to_port_told(*way.outlet, index)
                                         : sent_.to_port(*way.outlet, index);
}

// Of a packet that forward_routed() has found plain as far as its interface and its memo say.
template <class Family, plain_caller Caller>
bool plain_packets::by_known_way(env_t env, vlib_buffer_t& buffer, u32 index, typename Family::header& ip,
                                 plain_input& input, const plain_ways<Family>& ways) {
    const plain_known_way* const known =
        ways.gave_up() ? ways.known(vek_buffer(buffer).fwd_leaf_index) : nullptr;
    return known && forward_known<Family, Caller>(env, buffer, index, ip, input, *known);
}

template <class Family, plain_packets::routed_entry Entry, bool Straight, plain_caller Caller>
FWD_INLINE bool plain_packets::forward_by_way(env_t env, vlib_buffer_t& buffer, u32 index,
                                              typename Family::header& ip, plain_input& input,
                                              plain_leaf_way& way) {
    constexpr bool featured = Entry == routed_entry::featured;
    constexpr bool normal = Entry == routed_entry::normal || featured;
    ipv6_chain chain;  // which the walk fills where it answers
    if (!(Straight || way.plain) || !is_plain_header<Family>(env, ip, chain) ||
        !plain_packet_takes<Straight>(env, buffer, start_of(ip), ip.packet_length(), way.room, way.egress))
        return false;
    std::optional<u32> acl_pair;
    if constexpr (normal)
        if (input.acl && !only_counted_by_acl(env, ip, input.acl_list, acl_pair)) return false;
    plain_qos qos;
    if constexpr (featured)
        if (!passes_plain_features<Family>(env, ip, input, qos)) return false;
    if constexpr (Family::is_v6) ipv6_ext_hdr_note(env, ip, chain);
    forward_plain<Family, Straight, featured>(env, buffer, ip, input, way, qos);
    if (acl_pair) count_pair(env, *acl_pair, ip.packet_length());
    if (!Straight && way.egress.to_traffic_manager) return sent_.to_traffic_manager(index);
    return Caller == plain_caller::input ? sent_.to_port_told(*way.outlet, index)
                                         : sent_.to_port(*way.outlet, index);
}

template <class Family, plain_caller Caller>
bool plain_packets::forward(env_t env, vlib_buffer_t& buffer, u32 index, plain_ways<Family>& ways,
                            u8 way_slot) {
    return forward_routed<Family, routed_entry::racetrack, Caller>(env, buffer, index, ways, way_slot);
}

// A racetrack packet that forward() declined, whose leaf's way is not plain but may be a plain head end from
// the packet's start. It is asked only in a frame that has met such a leaf, so that a frame of plain packets
// pays nothing for it.
template <class Family>
bool plain_packets::head_end(env_t env, vlib_buffer_t& buffer, u32 index, plain_ways<Family>& ways) {
    using memo = lookup_memo<Family, memo_slot::forward>;
    const vek_vnet_buffer_st& metadata = vek_buffer(buffer);
    auto& ip = header_at<typename Family::header>(env->pkt_start + env->baf[baf_f::l3_offset]);
    plain_input* const input = ways.input(env, env->baf[baf_f::uidb_index]);
    if (buffer.chained() || !input || !memo::holds(metadata, 0, ip.dst)) return false;
    plain_leaf_way* const leaf_way = ways.of(env, sent_.out, metadata.fwd_leaf_index);
    if (!leaf_way || leaf_way->head_end == plain_head_end::none) return false;
    // forward() has already tried an IPv4 packet's steady GRE way.
    if (leaf_way->head_end == plain_head_end::gre)
        return (Family::is_v6 || !leaf_way->steady) &&
               gre_head_end(env, buffer, index, ways, *input, *leaf_way);
    return srv6_head_end<Family>(env, buffer, index, *input, *leaf_way);
}

template <class Family>
bool plain_packets::srv6_head_end(env_t env, vlib_buffer_t& buffer, u32 index, plain_input& input,
                                  const plain_leaf_way& leaf_way) {
    auto& ip = header_at<typename Family::header>(env->pkt_start + env->baf[baf_f::l3_offset]);
    plain_egress way;
    ipv6_chain chain{};
    if (!is_plain_header<Family>(env, ip, chain) ||
        !forward_plain_srv6_head_end<Family>(env, buffer, ip, *table_entry<IP_LEAF_STR>(leaf_way.leaf_index),
                                             chain, input, way))
        return false;
    cross_fabric(vek_buffer(buffer));
    return way.to_traffic_manager ? sent_.to_traffic_manager(index) : sent_.to_port(index, way.hw_index);
}

template <class Family>
bool plain_packets::gre_head_end(env_t env, vlib_buffer_t& buffer, u32 index, plain_ways<Family>& ways,
                                 plain_input& input, plain_leaf_way& leaf_way) {
    auto& ip = header_at<typename Family::header>(env->pkt_start + env->baf[baf_f::l3_offset]);
    plain_egress way;
    ipv6_chain chain{};
    if (!is_plain_header<Family>(env, ip, chain) ||
        !forward_plain_gre_head_end<Family>(env, buffer, ip, *table_entry<IP_LEAF_STR>(leaf_way.leaf_index),
                                            chain, leaf_way, ways.tunnel_of(leaf_way), input, way))
        return false;
    cross_fabric(vek_buffer(buffer));
    return way.to_traffic_manager ? sent_.to_traffic_manager(index) : sent_.to_port(index, way.hw_index);
}
template bool plain_packets::head_end<ipv4_family>(env_t, vlib_buffer_t&, u32, plain_ways<ipv4_family>&);
template bool plain_packets::head_end<ipv6_family>(env_t, vlib_buffer_t&, u32, plain_ways<ipv6_family>&);
template bool plain_packets::srv6_head_end<ipv4_family>(env_t, vlib_buffer_t&, u32, plain_input&,
                                                        const plain_leaf_way&);
template bool plain_packets::srv6_head_end<ipv6_family>(env_t, vlib_buffer_t&, u32, plain_input&,
                                                        const plain_leaf_way&);
template bool plain_packets::gre_head_end<ipv4_family>(env_t, vlib_buffer_t&, u32, plain_ways<ipv4_family>&,
                                                       plain_input&, plain_leaf_way&);
template bool plain_packets::gre_head_end<ipv6_family>(env_t, vlib_buffer_t&, u32, plain_ways<ipv6_family>&,
                                                       plain_input&, plain_leaf_way&);
template bool plain_packets::forward<ipv4_family, plain_caller::ingress>(env_t, vlib_buffer_t&, u32,
                                                                         plain_ways<ipv4_family>&, u8);
template bool plain_packets::forward<ipv6_family, plain_caller::ingress>(env_t, vlib_buffer_t&, u32,
                                                                         plain_ways<ipv6_family>&, u8);
template bool plain_packets::forward<ipv4_family, plain_caller::input>(env_t, vlib_buffer_t&, u32,
                                                                       plain_ways<ipv4_family>&, u8);
template bool plain_packets::forward<ipv6_family, plain_caller::input>(env_t, vlib_buffer_t&, u32,
                                                                       plain_ways<ipv6_family>&, u8);
template class plain_ways<ipv4_family>;
template class plain_ways<ipv6_family>;

bool plain_packets::forward_normal(env_t env, vlib_buffer_t& buffer, u32 index) {
    return forward_routed<ipv4_family, routed_entry::normal, plain_caller::ingress>(env, buffer, index, v4_);
}

bool plain_packets::forward_featured(env_t env, vlib_buffer_t& buffer, u32 index) {
    return forward_routed<ipv4_family, routed_entry::featured, plain_caller::ingress>(env, buffer, index,
                                                                                      v4_);
}

template <u32 (*Forward)(env_t, vlib_buffer_t&)>
bool plain_packets::to_port(env_t env, vlib_buffer_t& buffer, u32 index) {
    start_packet(env, buffer);
    const u32 port = Forward(env, buffer);
    return port != not_forwarded && sent_.to_port(index, port);
}
template bool plain_packets::to_port<forward_plain_cross_connect>(env_t, vlib_buffer_t&, u32);
template bool plain_packets::to_port<forward_plain_retagged_cross_connect>(env_t, vlib_buffer_t&, u32);

bool plain_packets::bridged(env_t env, vlib_buffer_t& buffer, u32 index) {
    start_packet(env, buffer);
    const u32 port = bridged_.forward(env, buffer);
    return port != not_forwarded && sent_.to_port(index, port);
}

bool plain_packets::swapped(env_t env, vlib_buffer_t& buffer, u32 index) {
    if (!swaps_) [[unlikely]]
        swaps_ = &plain_swaps::of_frame();
    const u32 port = swaps_->forward(env, buffer);
    return port != not_forwarded && sent_.to_port(index, port);
}

}  // namespace fwd
