// The plain packet in one pass. A packet that the ingress stage took by a racetrack pipeline and sent across
// the fabric alone, as routed unicast, has its egress stage at once, on the same thread, and goes from there
// straight to its port: it passes "vek-egress" by. Its egress is the egress stage's own step, run as that
// node would run it and counted under that node; only the hand-over between the two nodes is left out.
//
// A traced packet, one with copies or a further pass, and any other kind of packet take the two nodes.
#pragma once

#include "vek/stage.h"

namespace fwd {

// Off: the plain packet takes the two nodes. With the pass it takes 20 instructions fewer, but IPv4 with 16
// routes ran 3.5 % slower, its egress step straight after its ingress step rather than a frame later; so it
// waits for leaner steps. Tests turn it on and off to hold the two ways to one outcome.
inline bool one_pass_enabled = false;

// The pipelines that the input node chooses for a packet whose interface has no feature.
FWD_INLINE bool is_ip_racetrack(u32 pipeline) {
    return pipeline == PROT_DECODE_VECTOR_IPV4_RACETRACK || pipeline == PROT_DECODE_VECTOR_IPV6_RACETRACK;
}

// The egress stage of the packets of one frame of "vek-ingress", for those that take one pass.
class egress_at_once {
public:
    explicit egress_at_once(vlib_main_t& vm);
    egress_at_once(const egress_at_once&) = delete;
    ~egress_at_once();

    // Of a packet just through its ingress stage, which `alone` left it.
    FWD_INLINE bool takes(env_t env, const vlib_buffer_t& buffer, bool alone) const {
        return one_pass_enabled && alone && vek_buffer(buffer).disposition == DISP_TO_FAB &&
               !buffer.traced() && is_ip_racetrack(env->baf[baf_f::rt_result]) && takes_header(buffer);
    }

    void run(env_t env, vlib_buffer_t& buffer, u32 index);

private:
    static bool takes_header(const vlib_buffer_t& buffer);

    vlib_node_runtime_t& node_;
    stage_sender out_;
    u32 received_ = 0;
};

}  // namespace fwd
