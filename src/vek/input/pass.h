// The plain pass of the input node: a frame's plain routed packets looked up and forwarded in the node
// that decoded them, straight to their ports' output nodes (or with the traffic manager on to "vek-tx"),
// with no frame handed on for them.
//
// Input: the verdicts of the decode for the frame's packets, in the frame's order. A packet that the plain
// decode sends to the forward pre-lookup of its family is taken: once the frame is decoded, the pre-lookup's
// own walks (vek/pre_lookup.h) look up all that were taken, and the plain way of "vek-ingress"
// (vek/plain/plain.h) forwards each that it finds plain; a packet that it declines goes on to "vek-ingress"
// with its lookup done, and so does each later packet of its flow in the frame, whose way the stage's own
// holds then choose as they choose it for a packet that came by the pre-lookup. Every other packet goes
// where the decode sent it, a traced one among them, and so does each later packet of its flow that the
// plain decode would send to the pre-lookup, or of a flow declined in an earlier frame, so that none passes
// one of its flow that came before it: those go by the pre-lookup, as the decode sent them, and the holds
// that say so last as long as the stages' own (holds_of_turn).
//
// What the pass does for a packet is counted as the nodes whose work it does would count it: "packets
// received" of the pre-lookup for each packet taken, and of "vek-ingress" for each that it forwarded, and
// the plain way's counts under "vek-egress" and "vek-tx" as they are in "vek-ingress".
#pragma once

#include "vek/input/classify.h"
#include "vek/plain/plain.h"
#include "vek/pre_lookup.h"

namespace fwd {

// The ingress stage's node on the thread, by which the pass sends on what it forwards.
vlib_node_runtime_t& ingress_node(vlib_main_t& vm);

class input_pass {
public:
    input_pass(vlib_node_runtime_t& node, vlib_frame_t frame, vlib_frame_runs& out)
        : node_(node),
          frame_(frame),
          out_(out),
          held_(holds_of_turn(holds_kept::input, node.vm)),
          tracing_(vlib_tracing()) {}
    input_pass(const input_pass&) = delete;

    // The decode sends the packets from `begin` up to `end` of the frame to `slot`: the plain decode if
    // `plain`. `buffers` are theirs, from the one at `begin`.
    FWD_INLINE void send(size_t begin, size_t end, u32 slot, vlib_buffer_t* const* buffers, bool plain = true) {
        if (plain && slot == VEKINPUT_NEXT_VEKPLU_V4_FWD_ING) [[likely]]
            return take(begin, end, buffers, v4_);
        if (plain && slot == VEKINPUT_NEXT_VEKPLU_V6_FWD_ING) return take(begin, end, buffers, v6_);
        send_elsewhere(begin, end, slot);
    }

    // Looks up and forwards the packets taken; once the frame is decoded.
    void forward() {
        if (taken_) forward_taken();
    }

private:
    struct family_taken {
        vlib_buffer_t* buffers[FRAME_SIZE];
        u32 count = 0;
    };

    FWD_INLINE void take(size_t begin, size_t end, vlib_buffer_t* const* buffers, family_taken& family) {
        if (unheld_ || tracing_ || held_.any()) [[unlikely]]
            return take_checked(begin, end, buffers, family);
        // By counts in registers: a store through the arrays could be one to the counts.
        const size_t count = end - begin;
        u32 taken = taken_, of_family = family.count;
        for (size_t n = 0; n < count; ++n) {
            buffers_[taken + n] = buffers[n];
            indexes_[taken + n] = frame_[begin + n];
            family.buffers[of_family + n] = buffers[n];
        }
        taken_ = taken + u32(count);
        family.count = of_family + u32(count);
    }

    FWD_INLINE void add(vlib_buffer_t& buffer, size_t position, family_taken& family) {
        buffers_[taken_] = &buffer;
        indexes_[taken_++] = frame_[position];
        family.buffers[family.count++] = &buffer;
    }

    // Where packets of the frame went elsewhere or are traced: each taken unless its flow is held.
    FWD_COLD void take_checked(size_t begin, size_t end, vlib_buffer_t* const* buffers, family_taken& family) {
        hold_elsewhere();
        for (size_t position = begin; position < end; ++position) {
            vlib_buffer_t& buffer = *buffers[position - begin];
            if (buffer.traced() || (held_.any() && held_.hold_back(flow_of(buffer)))) {
                const u32 slot = &family == &v4_ ? VEKINPUT_NEXT_VEKPLU_V4_FWD_ING : VEKINPUT_NEXT_VEKPLU_V6_FWD_ING;
                out_.send(position, slot);
                held_.hold(flow_of(buffer));
            } else {
                add(buffer, position, family);
            }
        }
    }

    // The flows of those are held only once a later packet may be taken, which plain traffic never asks.
    FWD_INLINE void send_elsewhere(size_t begin, size_t end, u32 slot) {
        out_.send(begin, end, slot);
        if (unheld_ && unheld_runs_[unheld_ - 1].end == begin)
            unheld_runs_[unheld_ - 1].end = u16(end);
        else
            unheld_runs_[unheld_++] = {u16(begin), u16(end)};
    }

    FWD_COLD void hold_elsewhere() {
        for (const auto [begin, end] : std::span(unheld_runs_).first(unheld_))
            for (size_t position = begin; position < end; ++position)
                held_.hold(flow_of(vlib_get_buffer(frame_[position])));
        unheld_ = 0;
    }

    void forward_taken() {
        vlib_main_t& vm = node_.vm;
        if (v4_.count) {
            look_up<ipv4_family, memo_slot::forward>(std::span(v4_.buffers).first(v4_.count));
            pre_lookup_node<ipv4_family, memo_slot::forward>(vm).count(pre_lookup_received, v4_.count);
        }
        if (v6_.count) {
            look_up<ipv6_family, memo_slot::forward>(std::span(v6_.buffers).first(v6_.count));
            pre_lookup_node<ipv6_family, memo_slot::forward>(vm).count(pre_lookup_received, v6_.count);
        }
        vlib_node_runtime_t& ingress = ingress_node(vm);
        const env_t env = start_frame(ingress);
        // A packet that the plain way declines goes on to "vek-ingress", and so does each later one of its
        // flow, behind it: there the stage's own holds tell whether its way took it past a later one's.
        u32 declined = 0;  // their indexes kept in place, from the first
        flow_holds declined_flows;
        {
            stage_sender out(ingress, kept_in_order::by_flow);
            plain_packets plain(vm, out, env);
            for (u32 n = 0; n < taken_; ++n) {
                vlib_buffer_t& buffer = *buffers_[n];
                if (!declined_flows.any() || !declined_flows.hold_back(flow_of(buffer))) [[likely]]
                    if (plain.forwards(env, buffer, indexes_[n])) [[likely]]
                        continue;
                hold_declined(declined_flows, flow_of(buffer));
                indexes_[declined++] = indexes_[n];
            }
        }
        ingress.count(STAGE_RECEIVED, taken_ - declined);
        if (declined) node_.enqueue(VEKINPUT_NEXT_VEKINGRESS, std::span(indexes_).first(declined));
    }

    FWD_COLD void hold_declined(flow_holds& declined_flows, u32 key) {
        declined_flows.hold(key);
        held_.hold(key);
    }

    struct run {
        u16 begin, end;
    };

    vlib_node_runtime_t& node_;
    const vlib_frame_t frame_;
    vlib_frame_runs& out_;
    flow_holds& held_;  // this turn's, of the flows sent on through the pre-lookup
    const bool tracing_;
    u32 taken_ = 0;
    u32 unheld_ = 0;  // runs sent elsewhere whose flows are not yet held
    vlib_buffer_t* buffers_[FRAME_SIZE];
    u32 indexes_[FRAME_SIZE];
    family_taken v4_, v6_;
    run unheld_runs_[FRAME_SIZE];
};

}  // namespace fwd
