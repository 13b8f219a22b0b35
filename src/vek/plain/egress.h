// The egress half of the plain way. A routed unicast packet that the ingress stage took the full way, for an
// access list, QoS or uRPF of its interface, and sent across the fabric, is forwarded at once in
// "vek-ingress" where its egress is plain: a plain unicast fabric header, a leaf whose way to its transmit
// adjacency asks nothing of the packet, and an adjacency, interface, port and queue that ask nothing either.
// Each of these facts is a predicate of the full egress, and each effect one of its bodies. Any other packet
// goes across the fabric to "vek-egress" as before, and so does every later packet of the frame of a flow
// one of whose packets did (plain.h says why). Where the leaf leads plainly into a tunnel, the head end is
// taken too (gre.h).
//
// The plain routed packet shares the half from the transmit adjacency to the port (plain_egress), and
// so does an SRv6 head end whose egress stage only encapsulates (srv6.h).
#pragma once

#include "dplane/callouts/ip_egress.h"
#include "dplane/ip/egress/rewrite.h"
#include "dplane/ip/egress/second_half.h"
#include "npu/fabric.h"
#include "vek/plain/plain.h"
#include "vek/plain/way_out.h"

namespace fwd {

// The way of a packet from its transmit adjacency to its port, and what follows from it.
struct plain_egress : plain_way_out {
    const txadj_fields_st* adjacency;
    u32 length;  // from the network header on
};

// A routed packet of `length` bytes from its network header on, which leaves by `adjacency` with `headers`
// bytes to go in front of it besides its Layer 2 header: within the MTU, to an interface that is up and no
// bundle, by a port that asks nothing.
template <class Family>
struct routed_way_out {
    const txadj_fields_st& adjacency;
    u32 length;
    size_t headers;

    FWD_INLINE bool interface(const uidb_egr_st& out) const {
        return is_line_up(out) && within_mtu(adjacency, length) && !is_bundle(out);
    }
    FWD_INLINE static bool port(const uidb_egr_st& out, const egress_port_st& port) {
        return is_plain_egress<Family>(out, port);
    }
    FWD_INLINE size_t room(const uidb_egr_st& out) const {
        return std::max<size_t>(headers, ethernet_header_length(out));
    }
};

// Whether the packet of `ip`, whose header is whole, leaves plainly by `adjacency`, with no exception, and
// by a queue that takes it, to the port or this thread's traffic manager. Its way is then in `way`; there is
// no effect but on the environment's working state, which the full way sets afresh.
template <class Family>
FWD_INLINE bool find_plain_egress(env_t env, const vlib_buffer_t& buffer, const u8* ip,
                                  const txadj_fields_st& adjacency, u32 length, size_t headers,
                                  plain_egress& way) {
    way.adjacency = &adjacency;
    way.length = length;
    if (has_exception(adjacency)) return false;
    const routed_way_out<Family> rules{adjacency, length, headers};
    return find_plain_way_out<plain_line::port_or_traffic_manager>(
        env, buffer, adjacency[txadj_f::uidb_index], rules, ip, way);
}

// What the egress stage does to the packet of `ip` and counts, as it does it: the queue, the header, the
// adjacency and the interface; then the port. The class of service is in `internal_qos_info`.
template <class Family>
FWD_INLINE void send_plain_egress(env_t env, vlib_buffer_t& buffer, u8* ip, const plain_egress& way) {
    const uidb_egr_st& out = *way.out;
    const u32 l2_length = ethernet_header_length(out), l2_frame_len = l2_length + way.length;
    const auto send = [&]() __attribute__((always_inline)) {
        // The header goes straight in front of the packet, where the full way moves it to.
        u8* const frame = ip - l2_length;
        line_hdr_write_at(frame, env, (*way.adjacency)[txadj_f::dest_mac], Family::ether_type);
        count_pair(env, adjacency_stats_ptr<Family>(*way.adjacency), way.length);
        count_egress_interface(env, out, l2_frame_len);
        transmit_to_line_in_place(env, frame, l2_frame_len);
    };
    send_plain_way_out(env, buffer, way, l2_frame_len + fcs_length, send);
}

// The packets of one frame of "vek-ingress" whose egress it takes.
class plain_egress_packets {
public:
    plain_egress_packets(vlib_main_t& vm, stage_sender& out) : sent_(vm, out) {}

    // After the ingress stage has done with the packet: if that sent it across the fabric, in one buffer and
    // with no copies, and its egress is plain, sends it to its port, and answers whether it did. If not, the
    // packet is as the ingress stage left it, for the fabric.
    FWD_INLINE bool forwards(env_t env, vlib_buffer_t& buffer, u32 index) {
        const vek_vnet_buffer_st& metadata = vek_buffer(buffer);
        if (!sent_.out.plain_open() || metadata.disposition != DISP_TO_FAB || env->new_buffer_count ||
            buffer.traced() || buffer.chained())
            return false;
        const u32 type = fabric_hdr_st::at(buffer.current())[fab_f::nph_type];
        if (type == NPH_IPV4_UNICAST) return forward<ipv4_family>(env, buffer, index);
        if (type == NPH_IPV6_UNICAST) return forward<ipv6_family>(env, buffer, index);
        return false;
    }

private:
    template <class Family>
    bool forward(env_t env, vlib_buffer_t& buffer, u32 index);

    passed_on sent_;
};

}  // namespace fwd
