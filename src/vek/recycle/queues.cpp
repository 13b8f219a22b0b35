/*
 * Holds packets that wait to be recycled, as pairs of buffer index and weight, in storage carved
 * from huge pages on each worker's own socket when the main loop is entered. A worker writes its
 * own packets straight into a local array, while other threads put theirs on a DPDK ring. The
 * owner dequeues from the local arrays alone, and moves a batch over from the ring when the array
 * of that priority has run empty. The local count is a plain integer and the ring has a single
 * consumer, so one thread at a time may dequeue from a worker. Whatever still waits when the main
 * loop ends is freed.
 */
#include "vek/recycle/queues.h"

#include <utility>

#include <rte_ring.h>

#include "host/startup.h"
#include "npu/huge_pages.h"
#include "npu/thread_layout.h"

namespace fwd {

namespace {

constexpr u32 max_weight = 64;    // of one dispatch, so that replication cannot starve the ports
constexpr u32 refill_batch = 64;  // from a ring to the local queue

constexpr size_t local_queue_bytes = recycle_worker_st::local_slots * sizeof(recycle_element);
// This DPDK call reckons with slots the size of a pointer, eight bytes on a 64-bit platform, which
// is also the size of a recycle_element. A larger element would need rte_ring_get_memsize_elem, or
// the ring would overrun its share of the chunk.
size_t ring_bytes() { return rte_ring_get_memsize(recycle_worker_st::ring_slots); }

recycle_worker_st workers[max_threads];

// Returns the front of the chunk and moves the chunk past it. The chunk must still hold `size`
// bytes, as nothing here tests it.
u8* take(bytes_span& chunk, size_t size) { return std::exchange(chunk, chunk.subspan(size)).data(); }

maybe_error vekrecycle_init() {
    for (u32 socket = 0; socket < max_sockets; ++socket) {
        // Three workers on a socket need 12 queues of each sort, or 12 * 1024 * 8 = 98304 bytes of
        // local slots. The count must agree with config.socket, by which the loop below hands the
        // pieces out.
        const u32 queues = config.num_worker_per_socket[socket] * recycle_priorities;
        if (queues == 0) continue;
        bytes_span local = huge_page_malloc(fmt::format("recycle local {}", socket),
                                            queues * local_queue_bytes, cache_line_bytes, socket, false);
        bytes_span remote = huge_page_malloc(fmt::format("recycle remote {}", socket), queues * ring_bytes(),
                                             cache_line_bytes, socket, false);
        for (u32 thread = config.first_worker_thread; config.workers().contains(thread); ++thread)
            if (config.socket[thread] == socket) workers[thread].place(local, remote);
    }
    return {};
}

maybe_error free_waiting_copies() {
    // The first buffer of a dequeue is taken whatever its weight, so each turn frees one until the
    // worker is empty.
    for (recycle_worker_st& worker : workers)
        for (u32 buffer = 0; !worker.empty() && worker.dequeue({&buffer, 1});)
            vlib_buffer_free(vlib_get_buffer(buffer));
    return {};
}

const startup_function on_enter{startup_stage::main_loop_enter, vekrecycle_init};
const startup_function on_exit{startup_stage::main_loop_exit, free_waiting_copies};

}  // namespace

recycle_worker_st& recycle_worker(u8 thread) { return workers[thread]; }

void recycle_worker_st::place(bytes_span& local_chunk, bytes_span& remote_chunk) {
    for (local_q_st& queue : local_q_)
        queue.elems = reinterpret_cast<recycle_element*>(take(local_chunk, local_queue_bytes));
    for (remote_q_st& queue : remote_q_) {
        queue.ring = reinterpret_cast<rte_ring*>(take(remote_chunk, ring_bytes()));
        // The flag allows one consumer only, while enqueueing stays open to many threads. A ring
        // made so holds one element fewer than its slots, 8191 here.
        rte_ring_init(queue.ring, "remote_reycle_queue", ring_slots, RING_F_SC_DEQ);
    }
}

bool recycle_worker_st::enqueue_local(u32 priority, recycle_element element) {
    local_q_st& queue = local_q_[priority];
    // Full at 1023, so that the remainder taken in figures() cannot show a full queue as 0.
    if (queue.waiting() == local_slots - 1) return false;
    queue.elems[queue.head % local_slots] = element;
    queue.head += 1;
    queue.enqueue_counter += 1;
    ++local_q_elems_;
    return true;
}

bool recycle_worker_st::enqueue_remote(u32 priority, recycle_element element) {
    remote_q_st& queue = remote_q_[priority];
    // A thread that was never placed has no ring, and its caller gets the same answer as for a
    // full one.
    if (!queue.ring || rte_ring_mp_enqueue_elem(queue.ring, &element, sizeof element) != 0) return false;
    queue.enqueue_counter.fetch_add(1, std::memory_order_relaxed);
    // Counted after the element is on the ring, so the owner may take it before it is counted. The
    // count then wraps below zero for a moment, and this addition puts it right.
    remote_q_elems_.fetch_add(1, std::memory_order_relaxed);
    return true;
}

// Moves a batch from the ring into the local queue, which is empty.
bool recycle_worker_st::refill(u32 priority) {
    if (remote_q_elems_.load(std::memory_order_relaxed) == 0) return false;
    local_q_st& queue = local_q_[priority];
    // The batch is written from slot 0 on, over whatever is there, which is why the local queue
    // must be empty.
    const u32 moved = rte_ring_sc_dequeue_burst_elem(remote_q_[priority].ring, queue.elems,
                                                     sizeof *queue.elems, refill_batch, nullptr);
    // Head and tail restart to match: 10 elements moved give tail 0, head 10 and 10 waiting.
    queue.tail.set(0);
    queue.head.set(moved);
    local_q_elems_ += moved;
    remote_q_elems_.fetch_sub(moved, std::memory_order_relaxed);
    return moved > 0;
}

u32 recycle_worker_st::dequeue(std::span<u32> buffers) {
    u32 taken = 0, weight = 0;
    for (u32 priority = 0; priority < recycle_priorities; ++priority) {
        // The ring is turned to only when nothing waits locally, so within a priority the local
        // packets go first.
        for (local_q_st& queue = local_q_[priority]; queue.waiting() || refill(priority);) {
            const recycle_element next = queue.elems[queue.tail % local_slots];
            // The element is only looked at until it is known to fit. With 60 taken, a next weight
            // of 5 would make 65, so it stays for the next call, and nothing of a lower priority
            // overtakes it. While the weight is still 0 anything is taken, or an element heavier
            // than 64 would block its queue for good.
            if (taken == buffers.size() || (weight && weight + next.weight > max_weight)) return taken;
            buffers[taken++] = next.buffer_index;
            weight += next.weight;
            queue.tail += 1;
            --local_q_elems_;
        }
    }
    return taken;
}

std::array<recycle_worker_st::queue_figures, 2 * recycle_priorities> recycle_worker_st::figures() const {
    std::array<queue_figures, 2 * recycle_priorities> all;
    for (u32 priority = 0; priority < recycle_priorities; ++priority) {
        const remote_q_st& remote = remote_q_[priority];
        // Another thread may read head and tail while refill() resets them; the remainder keeps
        // such a figure below 1024.
        all[priority] = {u32(local_q_[priority].enqueue_counter), local_q_[priority].waiting() % local_slots};
        all[recycle_priorities + priority] = {remote.enqueue_counter, rte_ring_count(remote.ring)};
    }
    return all;
}

// Heads, tails and element counts are left alone, since they say which packets still wait.
void recycle_worker_st::clear_counters() {
    for (local_q_st& queue : local_q_) queue.enqueue_counter.set(0);
    for (remote_q_st& queue : remote_q_) queue.enqueue_counter = 0;
}

}  // namespace fwd
