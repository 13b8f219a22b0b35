// Further passes of the packet in hand, and the tail steps that prepare for them.
#pragma once

#include "npu/env.h"

namespace fwd {

// Runs passes until none asks for another. For the graph nodes, when `do_multipass` is set.
void multipass_process(env_t env);

// The last tail step: turns a deferred entry code into that of the real pass, and asks for it.
void multipass_tail_ing(env_t env);
void multipass_tail_egr(env_t env);
void multipass_tail_inject(env_t env);

}  // namespace fwd
