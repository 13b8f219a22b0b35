// The tail steps that prepare for a further pass of the packet in hand, and the passes that follow.
#pragma once

#include "npu/env.h"

namespace fwd {

// Runs further passes for as long as `do_multipass` asks for one. A lower folder that must reach it finds it
// among the upward calls (dplane/entries.h).
void multipass_process(env_t env);

// The last tail step: turns a deferred entry code into that of the real pass, and asks for it.
void multipass_tail_ing(env_t env);
void multipass_tail_egr(env_t env);
void multipass_tail_inject(env_t env);

}  // namespace fwd
