// What a check may see of the packet in hand: the environment and the buffer, to read.
//
// A check decides whether a packet may take a shorter way than the full path, and declines where it may
// not; the full way then takes the packet from its start. So a check must leave nothing behind: it takes an
// `env_view`, through which the environment reads as it stands and no field of it can be written, nor what
// it points to: the buffer and the packet's bytes, the thread's counters, the node and the thread (its
// pointers are `held_ptr`s, as const as it is, and none can be copied out of a view to write by), and the
// buffer as `const`. What a check works out it answers in a small record of its own, and the way that
// is taken alone writes the environment from it, and the packet through `vek_env_st::writable`. Helpers
// that only read take an `env_view` too; a step that writes takes `env_t`, which a view does not give.
#pragma once

#include "npu/env.h"

namespace fwd {

class env_view {
public:
    FWD_INLINE env_view(const vek_env_st* env) : env_(env) {}  // NOLINT: every `env_t` is a view

    FWD_INLINE const vek_env_st* operator->() const { return env_; }
    FWD_INLINE const vek_env_st& operator*() const { return *env_; }

    // The memo and metadata of the packet's buffer.
    FWD_INLINE const vek_vnet_buffer_st& metadata() const { return vek_buffer(*env_->vlib_buffer); }
    // The packet's first byte, to read.
    FWD_INLINE const u8* pkt_start() const { return env_->pkt_start; }

private:
    const vek_env_st* env_;
};

}  // namespace fwd
