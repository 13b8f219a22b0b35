// The plain egress: the way of a packet from its transmit adjacency to its port, which the plain routed
// packet, the egress half and the head ends share. What makes it plain comes in two parts: what the entries
// on the way say, which holds for every packet of a frame that takes them, and what each packet adds.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>

#include "dplane/callouts/ip_egress.h"
#include "dplane/ip/egress/rewrite.h"
#include "dplane/ip/egress/second_half.h"
#include "vek/plain/way_out.h"

namespace fwd {

// The way of a packet from its transmit adjacency to its port, and what follows from it.
struct plain_egress : plain_way_out {
    const txadj_fields_st* adjacency;
    u32 mtu;        // the adjacency's (l3_mtu_of), which each packet is held to
    u32 length;     // from the network header on
    u32 l2_length;  // of the frame's Ethernet header, with the interface's tags
};

// What a routed packet's interface and port must not ask of it, as far as their entries say: the interface
// is up and no bundle, and the port asks nothing; the way to the line may be by the traffic manager.
template <class Family>
struct routed_way_out : line_to_port_or_traffic_manager {
    FWD_INLINE static bool interface(const uidb_egr_st& out) { return is_line_up(out) && !is_bundle(out); }
    FWD_INLINE static bool port(const uidb_egr_st& out, const egress_port_st& port) {
        return is_plain_egress<Family>(out, port);
    }
};

// Whether a routed packet leaves plainly by `adjacency` as far as the entries on its way can say: with no
// exception, and by a way out that the entries leave plain (find_plain_way_out_entries), so that what it
// finds holds for every packet of a frame that takes the adjacency (plain_packet_egress says what each
// packet adds). Its way is then in `way`, but for its length.
template <class Family>
FWD_INLINE bool find_plain_egress_way(const txadj_fields_st& adjacency, plain_egress& way) {
    way.adjacency = &adjacency;
    way.mtu = l3_mtu_of(adjacency);
    if (has_exception(adjacency) ||
        !find_plain_way_out_entries(adjacency[txadj_f::uidb_index], routed_way_out<Family>{}, way))
        return false;
    way.l2_length = ethernet_header_length(*way.out);
    return true;
}

// The room that a packet needs in front of its network header on `way`: for its Layer 2 header, and for
// `headers` bytes besides.
FWD_INLINE size_t plain_egress_room(const plain_egress& way, size_t headers) {
    return std::max<size_t>(headers, way.l2_length);
}

// What the packet of `ip`, whose header is whole and `length` bytes from there on, adds to a way that
// find_plain_egress_way found plain: it fits the adjacency's MTU, its queue takes it, and there is `room` in
// front of `ip` (plain_egress_room). `QueueFree` as for plain_way_out_takes.
template <bool QueueFree = false>
FWD_INLINE bool plain_packet_takes(env_view env, const vlib_buffer_t& buffer, const u8* ip, u32 length,
                                   size_t room, plain_egress& way) {
    way.length = length;
    return within_mtu(way.mtu, length) && plain_way_out_takes<QueueFree>(env, buffer, ip, room, way);
}

// The same, with room for the Layer 2 header and for `headers` bytes besides.
FWD_INLINE bool plain_packet_egress(env_view env, const vlib_buffer_t& buffer, const u8* ip, u32 length,
                                    size_t headers, plain_egress& way) {
    return plain_packet_takes(env, buffer, ip, length, plain_egress_room(way, headers), way);
}

// Whether the packet of `ip`, whose header is whole, leaves plainly by `adjacency`, with room in front of
// `ip` for its Layer 2 header and for `headers` bytes besides: both of the above. Its way is then in `way`.
template <class Family>
FWD_INLINE bool find_plain_egress(env_view env, const vlib_buffer_t& buffer, const u8* ip,
                                  const txadj_fields_st& adjacency, u32 length, size_t headers,
                                  plain_egress& way) {
    return find_plain_egress_way<Family>(adjacency, way) &&
           plain_packet_egress(env, buffer, ip, length, headers, way);
}

// What the egress stage counts for `frames` frames that left plainly by `way`, whose lengths from their
// network headers on add up to `length`: the queue, the adjacency and the interface.
template <class Family>
FWD_INLINE void count_plain_egress(env_t env, const plain_egress& way, u32 frames, u64 length) {
    const u64 l2_frame_len = length + u64{frames} * way.l2_length;
    count_queue_sent(env, (*way.port)[egress_port_st::dflt_q_stats_ptr], frames,
                     l2_frame_len + u64{frames} * fcs_length);
    count_pairs(env, adjacency_stats_ptr<Family>(*way.adjacency), frames, length);
    count_egress_interface(env, *way.out, frames, l2_frame_len);
}

// What the egress stage does to the packet of `ip`, but for its counts: the queue, the header; then the
// port. The class of service is in `internal_qos_info`.
template <class Family>
FWD_INLINE void send_plain_egress_uncounted(env_t env, vlib_buffer_t& buffer, u8* ip,
                                            const plain_egress& way) {
    send_plain_way_out_uncounted(
        env, buffer, way, [&]() __attribute__((always_inline)) {
            // The header goes straight in front of the packet, where the full way moves it to.
            u8* const frame = ip - way.l2_length;
            line_hdr_write_at(frame, env, (*way.adjacency)[txadj_f::dest_mac], Family::ether_type);
            transmit_to_line_in_place(env, frame, way.l2_length + way.length);
        });
}

// The Layer 2 header of a way whose every packet gets the same one, built once by the egress stage's own
// body: that of an interface without tags (a tag carries each packet's class of service). It lies at the
// end of `bytes`, so that a packet's is copied whole to end at its network header; the bytes in front of
// it fall in the room in front of the frame, which the way has asked for.
struct plain_line_header {
    alignas(16) std::array<u8, 16> bytes;
    u32 queue_id;  // the port's default queue
};

// Builds the header of `way`, of the Ethertype `type`, if every packet gets the same one and `room` in front
// of a packet's network header holds all of `bytes`; and answers whether it has. Out of line: once for a way
// that a frame's packets take again, and never for one that a single packet takes.
FWD_COLD inline bool build_plain_line_header(env_t env, const plain_egress& way, size_t room,
                                             ether_type_e type, plain_line_header& header) {
    if ((*way.out)[egr_l3_f::vlan_tag1_en] || room < header.bytes.size()) return false;
    header.queue_id = (*way.port)[egress_port_st::egr_def_qid];
    env->egr_uidb.point_to(*way.out);
    env->egr_port.point_to(*way.port);
    header.bytes = {};
    line_hdr_write_at(header.bytes.end() - way.l2_length, env, (*way.adjacency)[txadj_f::dest_mac], type);
    return true;
}

// Out of line, for a way whose header is not built: one whose interface has tags.
template <class Family>
FWD_COLD void send_plain_egress_uncounted_apart(env_t env, vlib_buffer_t& buffer, u8* ip,
                                                const plain_egress& way) {
    send_plain_egress_uncounted<Family>(env, buffer, ip, way);
}

// The same as send_plain_egress_uncounted, with the header that the way has built: the header copied, and
// the port's output told the port and queue. The buffer, the packet in hand, is written first: the header's
// bytes might be any of its fields for all that the compiler knows, which would have to read them again.
// `Whole` where the caller knows that the buffer holds the whole packet from `ip` on, as far as its header
// says: the frame is then cut at its end with no test.
// With the packet's `length` from `ip` on given, in place of the way's: for a caller that need not note it
// in the way. `Way` may be any that holds what the port's output is told and the header's length, and
// `Header` any that holds the header's bytes and queue, as a known way holds both (plain_known_way).
template <bool Whole = false, class Way, class Header>
FWD_INLINE void send_plain_egress_built(vlib_buffer_t& buffer, u8* ip, const Way& way, u32 length,
                                        const Header& header) {
    transmit_in_place(buffer, ip - way.l2_length, way.l2_length + length, DISP_TO_LINE, Whole);
    set_line(vek_buffer(buffer), way.port_id, header.queue_id);
    buffer.sw_if_index[TX] = way.sw_if_index;
    std::memcpy(ip - header.bytes.size(), header.bytes.data(), header.bytes.size());
}
template <bool Whole = false>
FWD_INLINE void send_plain_egress_built(vlib_buffer_t& buffer, u8* ip, const plain_egress& way,
                                        const plain_line_header& header) {
    send_plain_egress_built<Whole>(buffer, ip, way, way.length, header);
}

// And with them, as it does it: the queue, the header, the adjacency and the interface; then the port.
template <class Family>
FWD_INLINE void send_plain_egress(env_t env, vlib_buffer_t& buffer, u8* ip, const plain_egress& way) {
    const uidb_egr_st& out = *way.out;
    const u32 l2_frame_len = way.l2_length + way.length;
    const auto send = [&]() __attribute__((always_inline)) {
        u8* const frame = ip - way.l2_length;
        line_hdr_write_at(frame, env, (*way.adjacency)[txadj_f::dest_mac], Family::ether_type);
        count_pair(env, adjacency_stats_ptr<Family>(*way.adjacency), way.length);
        count_egress_interface(env, out, l2_frame_len);
        transmit_to_line_in_place(env, frame, l2_frame_len);
    };
    send_plain_way_out(env, buffer, way, l2_frame_len + fcs_length, send);
}

}  // namespace fwd
