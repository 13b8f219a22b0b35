// The plain way of "vek-ingress", and the plain routed packet. A routed unicast packet of a racetrack
// pipeline whose every entry on the way asks nothing of it (plain_ip_way, in routed.cpp) is forwarded in
// "vek-ingress" from the line to its port's output node, or with the traffic manager on to "vek-tx" for its
// queue: the TTL, the counts of both stages, the Layer 2 header, the metadata that the port sees. Each fact
// that makes it plain is a predicate of the full path, and each effect a body of it, so that the two ways
// cannot part. The plain label swap (label.h) and cross-connect (circuit.h) have plain ways of their own,
// which share the hand to the port and the frame's order; and so has the plain bridged frame (bridge.h).
//
// Any other packet, a traced one among them, takes today's way through both stage nodes, from its start; and
// so does every later packet of the frame of a flow one of whose packets was sent across the fabric (or to
// "vek-tx" for the line, or round again), so that none passes a packet of its flow that came before it
// (stage_sender::plain_open). Packets of the frame's other flows keep to the plain way.
#pragma once

#include "vek/stage.h"

namespace fwd {

// The pipelines that the input node chooses for a packet whose interface has no feature.
FWD_INLINE bool is_ip_racetrack(u32 pipeline) {
    return pipeline == PROT_DECODE_VECTOR_IPV4_RACETRACK || pipeline == PROT_DECODE_VECTOR_IPV6_RACETRACK;
}

// The egress stage's node, under which the plain way counts what it forwards.
vlib_node_runtime_t& egress_node(vlib_main_t& vm);

// Sends on the packets that the plain way of "vek-ingress" forwarded to the line, and counts them under
// "vek-egress" as it would have, once the frame is done.
class passed_on {
public:
    passed_on(vlib_main_t& vm, stage_sender& out) : out(out), egress_(egress_node(vm)) {}
    passed_on(const passed_on&) = delete;
    ~passed_on() {
        if (forwarded_) egress_.count(STAGE_RECEIVED, forwarded_);
    }

    // Straight to the output node of the port at hardware index `port`.
    FWD_INLINE bool to_port(u32 index, u32 port) {
        out.to_port(index, port);
        ++forwarded_;
        return true;
    }
    // To "vek-tx", for the traffic manager of its port.
    FWD_INLINE bool to_traffic_manager(u32 index) {
        out.to_traffic_manager(index);
        ++forwarded_;
        return true;
    }

    stage_sender& out;

private:
    vlib_node_runtime_t& egress_;
    u32 forwarded_ = 0;
};

// The plain packets of one frame of "vek-ingress".
class plain_packets {
public:
    plain_packets(vlib_main_t& vm, stage_sender& out) : sent_(vm, out) {}

    // Forwards the packet if it is plain, and answers whether it did. If not, it has done nothing that
    // forwarding or the agent can see.
    FWD_INLINE bool forwards(env_t env, vlib_buffer_t& buffer, u32 index) {
        const vek_vnet_buffer_st& metadata = vek_buffer(buffer);
        if (!sent_.out.plain_open(buffer) || buffer.traced() || metadata.dst_format != DST_FORMAT_LINE)
            return false;
        const u32 pipeline = metadata.baf_hdr[baf_f::rt_result];
        if (pipeline == PROT_DECODE_VECTOR_IPV4_RACETRACK) return forward<ipv4_family>(env, buffer, index);
        if (pipeline == PROT_DECODE_VECTOR_IPV6_RACETRACK) return forward<ipv6_family>(env, buffer, index);
        if (pipeline == PROT_DECODE_VECTOR_MPLS_NORMAL) return swap(env, buffer, index);
        if (pipeline == PROT_DECODE_VECTOR_VPWS_RACETRACK) return cross_connect(env, buffer, index);
        if (pipeline == PROT_DECODE_VECTOR_VPLS_RACETRACK) return bridge(env, buffer, index);
        return false;
    }

private:
    template <class Family>
    bool forward(env_t env, vlib_buffer_t& buffer, u32 index);
    bool swap(env_t env, vlib_buffer_t& buffer, u32 index);           // label.h
    bool cross_connect(env_t env, vlib_buffer_t& buffer, u32 index);  // circuit.h
    bool bridge(env_t env, vlib_buffer_t& buffer, u32 index);         // bridge.h

    passed_on sent_;
};

}  // namespace fwd
