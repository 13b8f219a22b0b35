// The recycle queues. For each priority a worker has a local queue, which only it touches, and a ring
// that the other workers fill.
#pragma once

#include <atomic>

#include "host/counter.h"
#include "npu/metadata.h"

struct rte_ring;

namespace fwd {

inline constexpr u32 recycle_priorities = 4;

// It carries the weight, so that the receiver need not touch a buffer to decide whether to take it.
struct recycle_element {
    u32 buffer_index;
    u32 weight;
};

class recycle_worker_st {
public:
    static constexpr u32 local_slots = 1024;
    static constexpr u32 ring_slots = 8192;

    struct queue_figures {
        u32 enqueued, waiting;
    };

    // Carves the queues from the front of the two chunks.
    void place(bytes_span& local_chunk, bytes_span& remote_chunk);

    // False when the queue is full.
    bool enqueue_local(u32 priority, recycle_element element);
    bool enqueue_remote(u32 priority, recycle_element element);

    bool empty() const { return local_q_elems_ == 0 && remote_q_elems_.load(std::memory_order_relaxed) == 0; }

    // Takes buffers, most urgent first, up to a weight of 64 in all but at least one; returns how many.
    u32 dequeue(std::span<u32> buffers);

    // For the commands: the local queues, then the rings.
    std::array<queue_figures, 2 * recycle_priorities> figures() const;
    void clear_counters();

private:
    struct local_q_st {
        recycle_element* elems;
        thread_counter enqueue_counter;
        thread_counter head, tail;  // taken modulo the slots
        u32 waiting() const { return head - tail; }
    };
    struct remote_q_st {
        rte_ring* ring;
        std::atomic<u32> enqueue_counter;
    };

    bool refill(u32 priority);

    local_q_st local_q_[recycle_priorities] = {};
    u32 local_q_elems_ = 0;
    alignas(2 * cache_line_bytes) remote_q_st remote_q_[recycle_priorities] = {};
    std::atomic<u32> remote_q_elems_ = 0;
};

// The queues of a worker, by its thread index.
recycle_worker_st& recycle_worker(u8 thread);

}  // namespace fwd
