// The Layer 2 control pipeline: frames to the addresses of link protocols, and whatever else a Layer 3
// interface cannot route. Each is punted, dropped, looped back, or goes on as a circuit's data.
#pragma once

#include "npu/env.h"

namespace fwd {

// What the classifier, or one of its checks, has made of a frame.
enum hvx_l2_ctrl_opcode : u8 {
    L2_CTRL_ING_NONE,             // not this protocol; of the classifier, handled elsewhere
    L2_CTRL_ING_FORWARD,          // data
    L2_CTRL_ING_TAIL_PROCESSING,  // punted, dropped or sent: only the tail steps remain
};

void l2_ctrl_ing(env_t env);

// The classifier alone. A frame that was bridged to a routed interface has no port, and no global features.
hvx_l2_ctrl_opcode l2_ctrl_ing_base(env_t env, bool global_feature_enabled);

}  // namespace fwd
