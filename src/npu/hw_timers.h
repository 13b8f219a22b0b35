// The hardware timers by which a network processor paces its sessions. This platform has none: whoever
// calls them finds out at once, and the process ends.
#pragma once

#include "npu/env.h"

namespace fwd {

[[noreturn]] void replace_timer_context(env_t env, u32 template_id, u32 e_id, u32 s_id, u32 context);
[[noreturn]] void timer_enable(env_t env, u32 template_id, u32 e_id, u32 s_id, bool enable);

}  // namespace fwd
