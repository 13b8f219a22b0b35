// Hands a received message to its handler, with the workers stopped if its type asks for that.
#pragma once

#include "protocol/message.h"

namespace fwd {

// The worker barrier as a run of messages shares it: taken by the first that needs it, and kept until
// one comes that must not have it, or until this goes out of scope.
class barrier_state_t {
public:
    barrier_state_t() = default;
    barrier_state_t(const barrier_state_t&) = delete;
    ~barrier_state_t() { release(); }

    void take();
    void release();
    u64 wait_usec() const { return wait_usec_; }  // spent waiting for the workers

private:
    bool have_barrier_ = false;
    u64 wait_usec_ = 0;
};

// Says whether `tx` now holds a reply.
bool dpa_handle_rx_msg(const dpa_msg_view& rx, dpa_msg_t& tx, barrier_state_t& barrier);

// Writes the next notification of the lowest pending event, of which there must be one.
bool dpa_handle_async_msg(dpa_msg_t& tx);

}  // namespace fwd
