// The punted packets that wait for the agent to send them: one queue for each priority, filled by every
// worker and drained by the main thread. Each buffer holds a whole DPA_PUNT message.
#pragma once

#include <atomic>
#include <optional>

#include "base/spin_lock.h"

namespace fwd {

enum punt_priority_e : u8 {
    PUNT_PRIORITY_CRUCIAL,
    PUNT_PRIORITY_HIGH,
    PUNT_PRIORITY_MEDIUM,
    PUNT_PRIORITY_LOW,
    PUNT_PRIORITY_TPA,  // for the hosted applications
    NUM_PUNT_PRIORITIES,
};

class dpa_punt_queue_st {
public:
    static constexpr u32 max_msg_count[NUM_PUNT_PRIORITIES] = {1500, 500, 300, 300, 200};

    u32 msg_count(punt_priority_e priority) const {
        return rings_[priority].count.load(std::memory_order_relaxed);
    }
    bool pending() const;

    // Asked without the lock, so several workers may pass together; the rings have room for that.
    bool admits(punt_priority_e priority) const { return msg_count(priority) < max_msg_count[priority]; }

    // From here on the buffer is the queue's, and may be gone at any moment.
    void push(punt_priority_e priority, u32 buffer_index);

    // For the one consumer: the oldest buffer stays queued until it is popped.
    std::optional<u32> front(punt_priority_e priority);
    void pop(punt_priority_e priority);
    // Frees every buffer that waits, for a consumer that will send none of them. Returns how many.
    u32 free_all();

private:
    static constexpr u32 slots = 2800;
    struct ring {
        std::atomic<u32> count;
        u32 head;
        u32 msg_index[slots];
    };

    spin_lock lock_;
    ring rings_[NUM_PUNT_PRIORITIES] = {};
};

extern dpa_punt_queue_st tx_punt;

}  // namespace fwd
