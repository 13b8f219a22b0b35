// The plain label swap, beside the plain routed packet (plain.h). A packet of one label,
// on an interface with no feature for labelled packets, whose label's leaf swaps it for the label of one
// plain next hop, is forwarded in "vek-ingress" from the line to its port's output node: the TTL, the label,
// the counts of both stages, the Layer 2 header, the metadata that the port sees. The input node gives such
// a packet the normal pipeline: its racetrack takes only stacks of two labels or more.
//
// Each fact that makes it plain is a predicate of the full path, and each effect a body of it. Any other
// packet takes both stage nodes from its start.
//
// What the entries make of a swap is found once a frame for each receiving interface and label that the
// frame's swaps meet, and so is the Layer 2 header of a way out without tags (base/frame_memo.h); what each
// packet adds (its label's place and bottom bit, its length against the MTU, the room in front, the queue
// where it was full) is tested for each. The counts of both stages are added up for each way, and written
// once the frame is done. A frame that meets more labels than it keeps ways for finds the ways of the
// others afresh for each packet, and counts it as it goes.
#pragma once

#include "base/frame_memo.h"
#include "vek/plain/egress_way.h"

namespace fwd {

// The way of a receiving interface's packets of one label: whether the entries leave it plain, and the way
// then; and what the packets that took it add to the counts.
struct plain_swap_way {
    bool plain;
    bool steady;    // its Layer 2 header is built, the same for every packet
    bool straight;  // and its queue was not full: all that a later packet asks of the way alone
    const uidb_ing_st* in;
    const nrldi_st* hop;  // as the egress stage finds it again by the local label
    u32 output_label;
    u32 room;  // that a packet needs in front of its label
    plain_egress egress;
    plain_line_header header;
    u32 packets;  // that took it since, and are yet to be counted
    u64 frame_bytes;
    u64 length;  // of those, from their labels on
};

// The ways of a frame's plain swaps, by receiving interface and label, in the order met.
class plain_swaps {
public:
    using memo = frame_memo<u64, plain_swap_way, 6, 32>;

    // The thread's, for the frame in hand; empty at its start.
    static plain_swaps& of_frame();

    // The hardware index of the port's output node, if the packet, in one buffer and not yet started, is a
    // plain swap and has been forwarded; else not_forwarded, with the packet started, and nothing done that
    // forwarding or the agent can see. A packet of a straight way takes it with no environment started.
    u32 forward(env_t env, vlib_buffer_t& buffer);

    // Writes what the swaps forwarded since add to the counts; once the frame is done.
    void count(env_t env);

    // Keeps no way, as if just made; kept ways only where `keep` (thread_memo).
    void clear(bool keep) { ways_.clear(keep); }

private:
    [[gnu::noinline]] u32 forward_started(env_t env, vlib_buffer_t& buffer, mpls_hdr_st& top, u64 key,
                                          plain_swap_way* way);
    u32 forward_by_new_way(env_t env, vlib_buffer_t& buffer, mpls_hdr_st& top, u64 key);

    memo ways_;
    plain_swap_way alone_;  // found afresh for one packet, once the frame keeps no more
};

}  // namespace fwd
