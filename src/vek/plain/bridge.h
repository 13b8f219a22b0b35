// The plain bridged frame, beside the plain cross-connect (circuit.h). A unicast frame of
// the racetrack pipeline of a bridge domain's circuit, whose source the table knows fresh on that port and
// whose destination lies behind a plain circuit of this card, is forwarded in "vek-ingress" from the line to
// its port's output node: the counts of both circuits and the queue, the metadata that the port sees. The
// frame leaves as it came.
//
// Learning is the one state that frames share: a frame whose source is to be learnt, moved or refreshed
// takes the full way, and so does one to an address that is unknown, filtered, the router's own, outdated or
// behind a pseudowire, a bundle or a tunnel; and one that snooping, the spanning tree or a split horizon
// would look at. Each fact that makes it plain is a predicate of the full path, and each effect a body of it.
// Any other frame takes both stage nodes from its start.
//
// What the entries of the circuit in and of the port out make of a frame is found once a frame of
// "vek-ingress" for each circuit and port that its bridged frames meet in a row, and so is the clock that
// the source's age is read by; what each frame adds (its header, its length, its two addresses as the table
// has them, the room in front and the queue's test where it was full) is tested for each. The counts of
// both circuits and of the queue are added up, and written once the frame is done.
#pragma once

#include "vek/plain/circuit.h"

namespace fwd {

class plain_bridged_frames {
public:
    plain_bridged_frames() = default;
    plain_bridged_frames(const plain_bridged_frames&) = delete;

    // The hardware index of the port's output node, if the frame just started, in one buffer, is plainly
    // bridged and has been forwarded; else not_forwarded, and nothing has been done that forwarding or the
    // agent can see.
    u32 forward(env_t env, vlib_buffer_t& buffer);

    // Writes what the frames forwarded since add to the counts; once the frame is done.
    void count(env_t env);

    // The circuit that the frames came by, its port and its domain.
    struct circuit_in {
        static constexpr u32 none = ~0U;
        u32 uidb_index = none;
        const uidb_ing_st* in = nullptr;  // null where its entries leave no frame plain
        const xid_result_st* from;
        const bridge_domain_results_st* bd;
        u32 raw_sxid, bd_id;
        u8 now;  // the table's clock (mac_clock)
        u32 packets;
        u64 bytes;
    };
    // The port that they leave by, beside that circuit: `plain` where its entries, its way out and the
    // rules of the horizon between the two leave the frame plain.
    struct port_out {
        u32 raw_dxid = circuit_in::none;
        bool plain = false;
        const xid_result_st* to;
        plain_circuit_out out;
        u32 packets;
        u64 bytes;
    };

private:
    void take_in(env_t env, u32 uidb_index);
    void take_out(env_t env, u32 raw_dxid);
    void count_in(env_t env);
    void count_out(env_t env);

    circuit_in in_;
    port_out out_;
};

}  // namespace fwd
