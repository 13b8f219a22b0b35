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
    // The frame's buffers by their place in it, which the decode fills, with room for the look-ahead
    // of the decode's loop beyond the last.
    static constexpr size_t room_ahead = 8;
    using frame_buffers = std::array<vlib_buffer_t*, FRAME_SIZE + room_ahead>;

    input_pass(vlib_node_runtime_t& node, vlib_frame_t frame, vlib_frame_runs& out)
        : node_(node),
          frame_(frame),
          out_(out),
          held_(holds_of_turn(holds_kept::input, node.vm())),
          tracing_(vlib_tracing()) {}
    input_pass(const input_pass&) = delete;

    frame_buffers& buffers() { return buffers_; }

    // The decode sends the packets from `begin` up to `end` of the frame, whose buffers() it has filled, to
    // `slot`: the plain decode if `plain`.
    FWD_INLINE void send(size_t begin, size_t end, u32 slot, bool plain = true) {
        if (plain && slot == VEKINPUT_NEXT_VEKPLU_V4_FWD_ING) [[likely]]
            return take(begin, end, v4_);
        if (plain && slot == VEKINPUT_NEXT_VEKPLU_V6_FWD_ING) return take(begin, end, v6_);
        send_elsewhere(begin, end, slot, plain);
    }

    // Looks up and forwards the packets taken; once the frame is decoded.
    void forward() {
        if (runs_taken_) forward_taken();
        if (unheld_) [[unlikely]]
            hold_for_turn();
    }

    // The frame's packets went the way of the nodes without the pass, their flows not worked out: the
    // thread's later frames of the turn take none of theirs.
    void passed_over() { held_.hold_all(); }

private:
    struct run {
        u16 begin, end;
    };
    struct taken_run : run {
        bool v6;
    };
    // What the frame took of a family: how many, and the first run and how many runs.
    struct family_taken {
        bool v6;
        u32 count = 0, runs = 0;
        run first{};
    };

    FWD_INLINE void take(size_t begin, size_t end, family_taken& family) {
        if (unheld_ || tracing_ || held_.any()) [[unlikely]]
            return take_checked(begin, end, family);
        add(begin, end, family);
    }

    FWD_INLINE void add(size_t begin, size_t end, family_taken& family) {
        family.count += u32(end - begin);
        if (runs_taken_ && taken_[runs_taken_ - 1].end == begin && taken_[runs_taken_ - 1].v6 == family.v6)
            [[unlikely]] {
            taken_[runs_taken_ - 1].end = u16(end);
            if (family.runs == 1) family.first.end = u16(end);
            return;
        }
        taken_[runs_taken_++] = {{u16(begin), u16(end)}, family.v6};
        if (!family.runs++) family.first = {u16(begin), u16(end)};
    }

    // Where packets of the frame went elsewhere or are traced: each taken unless its flow is held.
    FWD_COLD void take_checked(size_t begin, size_t end, family_taken& family) {
        hold_elsewhere();
        for (size_t position = begin; position < end; ++position) {
            const vlib_buffer_t& buffer = *buffers_[position];
            if (buffer.traced() || (held_.any() && held_.hold_back(flow_of(buffer)))) {
                out_.send(position,
                          family.v6 ? VEKINPUT_NEXT_VEKPLU_V6_FWD_ING : VEKINPUT_NEXT_VEKPLU_V4_FWD_ING);
                held_.hold(flow_of(buffer));
            } else {
                add(position, position + 1, family);
            }
        }
    }

    // The flows of those are held only once a later packet may be taken, which plain traffic never asks;
    // and only those that may be a taken packet's: a bridged frame's is not, nor a labelled one's, which
    // is what the plain decode sends straight to "vek-ingress".
    FWD_INLINE void send_elsewhere(size_t begin, size_t end, u32 slot, bool plain) {
        out_.send(begin, end, slot);
        if (slot == VEKINPUT_NEXT_VEKPLU_L2_ING || (plain && slot == VEKINPUT_NEXT_VEKINGRESS)) return;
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

    // What went elsewhere holds its flows against the later frames of the turn.
    FWD_COLD void hold_for_turn() {
        u32 packets = 0;
        for (const auto [begin, end] : std::span(unheld_runs_).first(unheld_)) packets += end - begin;
        if (packets > few_to_hold) return held_.hold_all();
        hold_elsewhere();
    }
    static constexpr u32 few_to_hold = 32;

    FWD_COLD void hold_declined(flow_holds& declined_flows, u32 key) {
        declined_flows.hold(key);
        held_.hold(key);
    }

    // The buffers that a family took, in the frame's order: where they stand together in the frame, where
    // they stand; else gathered into `room`.
    std::span<vlib_buffer_t* const> buffers_of(const family_taken& family, vlib_buffer_t** room) const {
        if (family.runs == 1) [[likely]]
            return std::span(buffers_).subspan(family.first.begin, family.count);
        size_t n = 0;
        for (const taken_run& taken : std::span(taken_).first(runs_taken_))
            if (taken.v6 == family.v6)
                for (size_t position = taken.begin; position < taken.end; ++position)
                    room[n++] = buffers_[position];
        return {room, n};
    }

    // What the lookup of a frame's IPv4 packets that stand together notes beside each leaf: the slot of the
    // leaf's way, where the frame has taken it, by the packet's place in the frame.
    struct way_slots {
        static constexpr bool any = true;
        const plain_ways<ipv4_family>& ways;
        u8* slots;  // from the first packet looked up
        FWD_INLINE u8 of(mtrie_leaf_index_st leaf_index) const { return ways.slot_of_leaf(leaf_index); }
        FWD_INLINE void note(size_t i, u8 slot) const { slots[i] = slot; }
    };

    void forward_taken() {
        vlib_main_t& vm = node_.vm();
        vlib_node_runtime_t& ingress = ingress_node(vm);
        const env_t env = start_frame(ingress);
        // A packet that the plain way declines goes on to "vek-ingress", and so does each later one of its
        // flow, behind it: there the stage's own holds tell whether its way took it past a later one's.
        // In locals, which no step of the way can write.
        u32 declined = 0;
        flow_holds declined_flows;
        vlib_buffer_t* const* const buffers = buffers_.data();
        const u32* const indexes = frame_.data();
        {
            stage_sender out(ingress, kept_in_order::by_flow);
            plain_packets plain(vm, out, env, true);
            // The pass holds no flow in `out`, so what the stage holds is asked of each packet only where
            // it holds any.
            const bool open_to_all = out.plain_open_to_all();
            // The ways are found before the lookup, which notes each IPv4 packet's slot where it can: where
            // the family's packets stand together.
            const bool v4_noted = v4_.runs == 1;
            if (v4_.count) {
                if (v4_noted) [[likely]]
                    look_up<ipv4_family, memo_slot::forward>(
                        buffers_of(v4_, gathered_), way_slots{plain.v4_ways(), way_slots_ + v4_.first.begin});
                else
                    look_up<ipv4_family, memo_slot::forward>(buffers_of(v4_, gathered_));
                pre_lookup_node<ipv4_family, memo_slot::forward>(vm).count(pre_lookup_received, v4_.count);
            }
            if (v6_.count) {
                look_up<ipv6_family, memo_slot::forward>(buffers_of(v6_, gathered_));
                pre_lookup_node<ipv6_family, memo_slot::forward>(vm).count(pre_lookup_received, v6_.count);
            }
            // Where the frame keeps no ways of the family's leaves, as one that meets leaf after leaf,
            // each packet finds its own, and asks ahead as "vek-ingress" does (for_each_buffer): for the
            // metadata and first bytes `far` packets on, which the walks have pushed out of the first
            // cache, and for the paths of the leaf `near` on. By the frame's places, which past a run may
            // be a packet not taken, or past the frame its last (buffers()): only ever a guess.
            constexpr size_t far = room_ahead, near = 4;
            for (const taken_run& taken : std::span(taken_).first(runs_taken_)) {
                const bool ask = !plain.keeps_ways(taken.v6);
                // An IPv4 run whose lookup noted no slots has none.
                if (!taken.v6 && !v4_noted) [[unlikely]]
                    std::memset(way_slots_ + taken.begin, 0, taken.end - taken.begin);
                if (ask) [[unlikely]]
                    for (size_t position = taken.begin; position < taken.begin + near; ++position)
                        plain.ask_for_paths(*buffers[position]);
                // Whether a packet asks more than its step, asking ahead, held back behind one declined of
                // its flow, or of a flow that the stage holds: one test a packet for all three.
                bool wary = ask || declined || !open_to_all;
                for (size_t position = taken.begin, end = taken.end; position < end; ++position) {
                    vlib_buffer_t& buffer = *buffers[position];
                    const u32 index = indexes[position];
                    bool held_back = false;
                    if (wary) [[unlikely]] {
                        if (ask) {
                            const vlib_buffer_t* const later = buffers[position + far];
                            __builtin_prefetch(later, 1);
                            __builtin_prefetch(later->data(), 1);
                            plain.ask_for_paths(*buffers[position + near]);
                        }
                        held_back = (declined && declined_flows.hold_back(flow_of(buffer))) ||
                                    !out.plain_open(buffer);
                    }
                    if (!held_back && plain.forwards<plain_caller::input>(env, buffer, index,
                                                                          &way_slots_[position])) [[likely]]
                        continue;
                    hold_declined(declined_flows, flow_of(buffer));
                    declined_[declined++] = index;
                    wary = true;
                }
            }
            plain.forwarded_in_all(v4_.count + v6_.count - declined);
        }
        ingress.count(STAGE_RECEIVED, v4_.count + v6_.count - declined);
        if (declined) node_.enqueue(VEKINPUT_NEXT_VEKINGRESS, std::span(declined_).first(declined));
    }

    vlib_node_runtime_t& node_;
    const vlib_frame_t frame_;
    vlib_frame_runs& out_;
    flow_holds& held_;  // this turn's, of the flows sent on through the pre-lookup
    const bool tracing_;
    u32 runs_taken_ = 0;
    u32 unheld_ = 0;  // runs sent elsewhere whose flows are not yet held
    family_taken v4_{false}, v6_{true};
    frame_buffers buffers_;
    taken_run taken_[FRAME_SIZE];
    run unheld_runs_[FRAME_SIZE];
    vlib_buffer_t* gathered_[FRAME_SIZE];
    u8 way_slots_[FRAME_SIZE];  // way_slots
    u32 declined_[FRAME_SIZE];
};

}  // namespace fwd
