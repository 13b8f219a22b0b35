#include "lookup/hash/index_queue.h"

#include <algorithm>
#include <mutex>

#include "base/spin_lock.h"

namespace fwd {
namespace {

spin_lock indexQ_lock;

// The slot at one end of the ring, which then moves on. Null in a queue that was never set up.
u32* next_slot(q_index_q_st& queue, auto end) {
    const u32 position = queue[end], size = queue[queue_f::index_array_size];
    if (position >= size) return nullptr;
    queue.set(end, position + 1 < size ? position + 1 : 0);
    return hash_memory<u32>(queue[queue_f::index_array] + position * sizeof(u32));
}

void push(q_index_q_st& queue, u32 index) {
    u32* slot = next_slot(queue, queue_f::push_index);
    if (!slot) return;
    *slot = index;
    queue.set(queue_f::free_count, queue[queue_f::free_count] + 1);
}

u32 pop(q_index_q_st& queue) {
    const u32* slot = queue[queue_f::free_count] ? next_slot(queue, queue_f::pop_index) : nullptr;
    if (!slot) return 0;
    queue.set(queue_f::free_count, queue[queue_f::free_count] - 1);
    return *slot;
}

}  // namespace

void q_index_q_init(memaddr_t q, memaddr_t index_array, u32 index_array_size, u32 count, u32 delay) {
    count = std::min(count, index_array_size);
    index_q_at(q) = q_index_q_st{}
                        .set(queue_f::index_array, index_array)
                        .set(queue_f::index_array_size, index_array_size)
                        .set(queue_f::free_count, delay <= index_array_size ? count - delay : count)
                        .set(queue_f::push_index, count < index_array_size ? count : 0);
}

void q_index_q_push(memaddr_t q, u32 index) {
    const std::lock_guard held(indexQ_lock);
    push(index_q_at(q), index);
}

u32 q_index_q_pop(memaddr_t q) {
    const std::lock_guard held(indexQ_lock);
    return pop(index_q_at(q));
}

u32 q_index_q_exchange(memaddr_t q, u32 index) {
    const std::lock_guard held(indexQ_lock);
    push(index_q_at(q), index);
    const u32 oldest = pop(index_q_at(q));
    return oldest ? oldest : index;
}

}  // namespace fwd
