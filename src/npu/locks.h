// Flow locks, for the few steps that change table memory from a worker. A lock is named by a partition
// and an id, usually an entry's address; different ids may share a lock, so a holder must not wait for
// another of the same partition.
//
//     const auto held = npu_acquire_mutex(mac_lock, bucket_address);           // until the scope ends
//     if (const auto held = npu_acquire_mutex(mbx_lock, 0, LOCK_NONBLOCKING)) ...
#pragma once

#include <mutex>
#include <shared_mutex>

#include "base/spin_lock.h"

namespace fwd {

enum lock_partition_t : u8 {
    default_lock,
    global_lock,
    mac_lock,
    mbx_lock,
    entry_lock,
    LOCK_NUM_PARTITIONS = 8
};
enum lock_block_t : bool { LOCK_NONBLOCKING, LOCK_BLOCKING };

// Admits one writer or up to 128 readers. A writer that waits keeps new readers out.
class rdwr_lock_t {
public:
    bool try_lock();
    void lock();
    void unlock();
    bool try_lock_shared();
    void lock_shared();
    void unlock_shared();

private:
    static constexpr u16 max_readers = 128;
    static constexpr u16 writer = 0x8000;
    std::atomic<u16> state_{0};  // the writer's bit, and the number of readers
};

using lock_handle_t = std::unique_lock<spin_lock>;

[[nodiscard]] lock_handle_t npu_acquire_mutex(lock_partition_t partition, u32 id,
                                              lock_block_t = LOCK_BLOCKING);
[[nodiscard]] std::shared_lock<rdwr_lock_t> npu_acquire_read_lock(lock_partition_t partition, u32 id,
                                                                  lock_block_t = LOCK_BLOCKING);
[[nodiscard]] std::unique_lock<rdwr_lock_t> npu_acquire_write_lock(lock_partition_t partition, u32 id,
                                                                   lock_block_t = LOCK_BLOCKING);

}  // namespace fwd
