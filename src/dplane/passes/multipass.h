// The tail steps that prepare for a further pass of the packet in hand. `multipass_process` runs the passes.
#pragma once

#include "dplane/entries.h"

namespace fwd {

// The last tail step: turns a deferred entry code into that of the real pass, and asks for it.
void multipass_tail_ing(env_t env);
void multipass_tail_egr(env_t env);
void multipass_tail_inject(env_t env);

}  // namespace fwd
