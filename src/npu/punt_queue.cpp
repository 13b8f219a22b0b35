/*
 * Queues buffer indices in one fixed ring per priority, all behind a single lock. Producers push
 * at the tail, while the one consumer reads the front and then pops it. Whatever still waits when
 * the main loop exits is freed.
 */
#include "npu/punt_queue.h"

#include <algorithm>
#include <mutex>

#include "host/buffer.h"
#include "host/startup.h"

namespace fwd {

dpa_punt_queue_st tx_punt;

bool dpa_punt_queue_st::pending() const {
    return std::ranges::any_of(rings_,
                               [](const ring& queue) { return queue.count.load(std::memory_order_relaxed); });
}

void dpa_punt_queue_st::push(punt_priority_e priority, u32 buffer_index) {
    const std::lock_guard held(lock_);
    ring& queue = rings_[priority];
    // Wraps at the end: head 2799 and count 2 give slot 2801 % 2800 = 1. Fullness is not checked
    // here, so `admits` must come first.
    queue.msg_index[(queue.head + queue.count++) % slots] = buffer_index;
}

std::optional<u32> dpa_punt_queue_st::front(punt_priority_e priority) {
    if (!msg_count(priority)) return std::nullopt;
    // The count can be seen before `push` has stored the index; taking the lock waits for that
    // store.
    const std::lock_guard held(lock_);
    return rings_[priority].msg_index[rings_[priority].head];
}

void dpa_punt_queue_st::pop(punt_priority_e priority) {
    const std::lock_guard held(lock_);
    ring& queue = rings_[priority];
    // Needs a queued entry, as the unsigned count would wrap below 0.
    queue.head = (queue.head + 1) % slots;
    --queue.count;
}

u32 dpa_punt_queue_st::free_all() {
    u32 freed = 0;
    for (u8 number = 0; number < NUM_PUNT_PRIORITIES; ++number)
        for (const auto priority = punt_priority_e(number); const auto index = front(priority); ++freed) {
            vlib_buffer_free(vlib_get_buffer(*index));
            pop(priority);
        }
    return freed;
}

namespace {

maybe_error free_waiting_punts() {
    tx_punt.free_all();
    return {};
}

const startup_function on_exit{startup_stage::main_loop_exit, free_waiting_punts};

}  // namespace

}  // namespace fwd
