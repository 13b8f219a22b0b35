#include "host/handoff.h"

#include <deque>
#include <mutex>

#include <rte_ring.h>

#include "host/detail/lasting.h"
#include "host/detail/lifecycle.h"
#include "host/detail/mbuf.h"
#include "host/detail/settings.h"
#include "host/detail/wait.h"

namespace fwd {

namespace {

constexpr u32 QUEUE_SIZE = 4 * FRAME_SIZE;

struct alignas(cache_line_bytes) mailbox {
    rte_ring* queue = nullptr;               // of buffer indexes, to this thread
    std::vector<std::vector<u32>> backlogs;  // from this thread, by target
    std::atomic<bool> congested{false};      // it has a backlog
    alignas(cache_line_bytes) spin_lock producers;
};

std::deque<mailbox>& mailboxes() { return lasting<std::deque<mailbox>>(); }

// Returns how many the queue took. A lock, because producers that share a ring wait for each other
// without ever yielding the core.
size_t post(u32 thread, std::span<const u32> buffers) {
    mailbox& target = mailboxes()[thread];
    const std::lock_guard lock(target.producers);
    return rte_ring_sp_enqueue_burst_elem(target.queue, buffers.data(), sizeof(u32), buffers.size(), nullptr);
}

void deliver(vlib_node_runtime_t& node, std::span<const u32> buffers) {
    // Their lines lie in another core's cache: ask for them all before waiting for the first, the mbuf's
    // header among them, which the port's output writes.
    for (const u32 index : buffers) {
        __builtin_prefetch(&vlib_get_buffer(index), 1);
        __builtin_prefetch(mbuf_of(vlib_get_buffer(index)), 1);
    }
    for (const u32 index : buffers) node.enqueue(vlib_get_buffer(index).io_handoff_next_index, index);
}

// Returns whether the thread should leave its own queue alone, to pass the pressure on. It must not
// when its target is held up as well: two threads that feed each other would wait for ever.
bool send_backlogs(mailbox& own) {
    bool congested = false, hold = false;
    for (u32 thread = 0; thread < own.backlogs.size(); thread++) {
        std::vector<u32>& backlog = own.backlogs[thread];
        if (backlog.empty()) continue;
        backlog.erase(backlog.begin(), backlog.begin() + post(thread, backlog));
        congested |= !backlog.empty();
        hold |= !backlog.empty() && !mailboxes()[thread].congested.load(std::memory_order_relaxed);
    }
    if (!congested) own.congested.store(false, std::memory_order_relaxed);
    return hold;
}

u32 dpdk_frame_queue_dequeue(vlib_node_runtime_t& node) {
    mailbox& own = mailboxes()[node.vm().thread_index];
    if (own.congested.load(std::memory_order_relaxed) && send_backlogs(own)) return 0;
    u32 buffers[FRAME_SIZE];
    const u32 count = rte_ring_sc_dequeue_burst_elem(own.queue, buffers, sizeof(u32), FRAME_SIZE, nullptr);
    deliver(node, {buffers, count});
    return count;
}

const graph_node handoff_node{{.name = "handoff-dispatch", .poll = dpdk_frame_queue_dequeue}};

}  // namespace

u32 dpdk_get_handoff_node_index() { return handoff_node.index; }

void vlib_handoff(vlib_main_t& vm, u32 thread, std::span<const u32> buffers) {
    if (thread == vm.thread_index) return deliver(vm.node(handoff_node), buffers);
    mailbox& own = mailboxes()[vm.thread_index];
    std::vector<u32>& backlog = own.backlogs[thread];
    if (backlog.empty()) buffers = buffers.subspan(post(thread, buffers));
    if (buffers.empty()) return;
    backlog.insert(backlog.end(), buffers.begin(), buffers.end());
    own.congested.store(true, std::memory_order_relaxed);
}

void vlib_handoff(vlib_main_t& vm, u32 thread, u32 slot, std::span<const u32> buffers) {
    for (const u32 index : buffers) vlib_get_buffer(index).io_handoff_next_index = slot;
    vlib_handoff(vm, thread, buffers);
}

maybe_error create_handoff_queues() {
    for (const vlib_worker_thread_t& thread : vlib_worker_threads()) {
        rte_ring* const queue = rte_ring_create_elem(
            fmt::format("handoff{}", thread.vm->thread_index).c_str(), sizeof(u32), QUEUE_SIZE,
            settings().no_huge ? SOCKET_ID_ANY : int(thread.socket), RING_F_SP_ENQ | RING_F_SC_DEQ);
        if (!queue)
            return failure("there is no memory on socket {}: reserve huge pages there", thread.socket);
        mailbox& box = mailboxes().emplace_back();
        box.queue = queue;
        box.backlogs.resize(vlib_worker_threads().size());
    }
    // The main thread looks by itself, so that a node that polls there is a reason not to sleep.
    vlib_global_main().node(handoff_node).set_polling(false);
    return {};
}

void poll_handoff_queue(vlib_main_t& vm) {
    if (mailboxes().size() > 1) vm.poll(handoff_node);
}

bool handoff_is_congested(const vlib_main_t& vm) {
    return mailboxes()[vm.thread_index].congested.load(std::memory_order_relaxed);
}

handoff_inbox handoff_inbox_of(u32 thread) {
    if (thread >= mailboxes().size()) return {};
    const mailbox& box = mailboxes()[thread];
    return {rte_ring_count(box.queue), rte_ring_get_capacity(box.queue),
            box.congested.load(std::memory_order_relaxed)};
}

void drain_handoff_queues() {
    for (mailbox& box : mailboxes()) {
        for (u32 index = 0; rte_ring_sc_dequeue_elem(box.queue, &index, sizeof index) == 0;)
            vlib_buffer_free({&index, 1});
        for (const std::vector<u32>& backlog : box.backlogs) vlib_buffer_free(backlog);
    }
    mailboxes().clear();
}

}  // namespace fwd
