/*
 * Maps a partition and an id onto fixed tables of locks and returns a standard handle that unlocks
 * when destroyed. The npu_acquire functions pick the table and the handle type, and
 * lock_table::acquire picks the lock. With LOCK_NONBLOCKING the handle may hold nothing and must
 * be tested.
 */
#include "npu/locks.h"

namespace fwd {

namespace {

// 2^Bits locks for each partition.
template <class Lock, unsigned Bits>
struct lock_table {
    Lock locks[LOCK_NUM_PARTITIONS][1 << Bits];

    template <template <class> class Handle>
    Handle<Lock> acquire(lock_partition_t partition, u32 id, lock_block_t blocking) {
        // Folds the higher bits of the id into the index: with 13 bits, 0x2001 becomes 0x2000 and
        // then 0, the same lock as id 0.
        Lock& lock = locks[partition][(id ^ id >> Bits) % (1 << Bits)];
        return blocking ? Handle<Lock>(lock) : Handle<Lock>(lock, std::try_to_lock);
    }
};

lock_table<spin_lock, 13> mutexes;
lock_table<rdwr_lock_t, 10> rdwr_locks;

}  // namespace

bool rdwr_lock_t::try_lock() {
    u16 free = 0;
    return state_.compare_exchange_strong(free, writer, std::memory_order_acquire);
}

// First claims the writer's bit, against other writers, then waits for the readers already inside
// to leave.
void rdwr_lock_t::lock() {
    while (state_.fetch_or(writer, std::memory_order_acquire) & writer) __builtin_ia32_pause();
    while (state_.load(std::memory_order_acquire) != writer) __builtin_ia32_pause();
}

void rdwr_lock_t::unlock() { state_.store(0, std::memory_order_release); }

bool rdwr_lock_t::try_lock_shared() {
    // One comparison refuses both a full house and a writer, whose bit exceeds max_readers.
    for (u16 state = state_.load(std::memory_order_relaxed); state < max_readers;)
        if (state_.compare_exchange_weak(state, state + 1, std::memory_order_acquire)) return true;
    return false;
}

void rdwr_lock_t::lock_shared() {
    while (!try_lock_shared()) __builtin_ia32_pause();
}

// Leaves the writer's bit alone: 0x8001 becomes 0x8000, the value that lock waits for.
void rdwr_lock_t::unlock_shared() { state_.fetch_sub(1, std::memory_order_release); }

lock_handle_t npu_acquire_mutex(lock_partition_t partition, u32 id, lock_block_t blocking) {
    return mutexes.acquire<std::unique_lock>(partition, id, blocking);
}

std::shared_lock<rdwr_lock_t> npu_acquire_read_lock(lock_partition_t partition, u32 id,
                                                    lock_block_t blocking) {
    return rdwr_locks.acquire<std::shared_lock>(partition, id, blocking);
}

std::unique_lock<rdwr_lock_t> npu_acquire_write_lock(lock_partition_t partition, u32 id,
                                                     lock_block_t blocking) {
    return rdwr_locks.acquire<std::unique_lock>(partition, id, blocking);
}

}  // namespace fwd
