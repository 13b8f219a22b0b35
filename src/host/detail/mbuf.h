// The two faces of a buffer: DPDK's mbuf, and the vlib_buffer_t in its private area.
#pragma once

#include <bit>
#include <cstddef>
#include <span>
#include <utility>

#include <immintrin.h>
#include <sanitizer/tsan_interface.h>

#include <rte_mbuf.h>

#include "base/endian.h"
#include "host/buffer.h"

namespace fwd {

// Drivers receive at the end of the mbuf's own headroom, so that is the pre-data area, and the first
// half of our headroom lies before the mbuf's `buf_addr`.
static_assert(RTE_PKTMBUF_HEADROOM == BUFFER_PRE_DATA_SIZE);

// Spare bytes behind the room, for transmit alone: to pad a frame, and to move one that starts
// before `buf_addr`.
constexpr int BUFFER_SLACK = BUFFER_HEADROOM - BUFFER_PRE_DATA_SIZE;

FWD_INLINE vlib_buffer_t& buffer_of(rte_mbuf* mbuf) { return *reinterpret_cast<vlib_buffer_t*>(mbuf + 1); }
FWD_INLINE rte_mbuf* mbuf_of(vlib_buffer_t& buffer) { return reinterpret_cast<rte_mbuf*>(&buffer) - 1; }

// The mbufs of a run of buffer indexes, all in one step.
FWD_INLINE void mbufs_of(std::span<const u32> indexes, rte_mbuf** mbufs) {
    addresses_of(indexes, reinterpret_cast<uintptr_t>(buffer_memory_base) - sizeof(rte_mbuf), mbufs);
}

// The buffer indexes of a run of mbufs, all in one step.
FWD_INLINE void indexes_of(std::span<rte_mbuf* const> mbufs, u32* indexes) {
    indexes_of(mbufs, reinterpret_cast<uintptr_t>(buffer_memory_base) - sizeof(rte_mbuf), indexes);
}

// What reset_buffer writes behind the length, which is the same for many buffers: the fields in front of the
// opaque area from the chain's length on, as two words. The length's word has nothing else but zeros.
struct buffer_reset {
    u64 marks;       // the chain's length, the input's own fields and the next buffer
    u64 interfaces;  // sw_if_index
};

FWD_INLINE constexpr buffer_reset buffer_reset_for(u32 sw_if_index, u8 l2_len = 0,
                                                   u8 io_handoff_next_index = 0) {
    static_assert(offsetof(vlib_buffer_t, current_data) == 0 &&
                  offsetof(vlib_buffer_t, current_length) == 2 && offsetof(vlib_buffer_t, flags) == 4 &&
                  offsetof(vlib_buffer_t, error) == 6);
    static_assert(offsetof(vlib_buffer_t, total_length_not_including_first_buffer) == 8 &&
                  offsetof(vlib_buffer_t, l2_len) == 10 &&
                  offsetof(vlib_buffer_t, io_handoff_next_index) == 11 &&
                  offsetof(vlib_buffer_t, next_buffer) == 12);
    static_assert(offsetof(vlib_buffer_t, sw_if_index) == 16 && offsetof(vlib_buffer_t, opaque) == 24);
    return {u64{l2_len} << 16 | u64{io_handoff_next_index} << 24,
            u64{INVALID_INDEX} << 32 * TX | u64{sw_if_index} << 32 * RX};
}

// Sets every field of the host's, in three stores; the opaque area stays as it is.
FWD_INLINE void reset_buffer(vlib_buffer_t& buffer, u16 length, const buffer_reset& reset) {
    static_assert(std::endian::native == std::endian::little);
    u8* const head = reinterpret_cast<u8*>(&buffer);
    store_le<u64>(head, u64{length} << 16);
    store_le<u64>(head + 8, reset.marks);
    store_le<u64>(head + 16, reset.interfaces);
}

// The same with the two words in one value, so that a loop that resets many buffers alike keeps them in a
// register and writes them in one store.
FWD_INLINE __m128i packed(const buffer_reset& reset) {
    return _mm_set_epi64x(static_cast<long long>(reset.interfaces), static_cast<long long>(reset.marks));
}
FWD_INLINE void reset_buffer(vlib_buffer_t& buffer, u16 length, __m128i reset) {
    u8* const head = reinterpret_cast<u8*>(&buffer);
    store_le<u64>(head, u64{length} << 16);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(head + 8), reset);
}

FWD_INLINE void reset_buffer(vlib_buffer_t& buffer, u16 length, u32 sw_if_index) {
    reset_buffer(buffer, length, buffer_reset_for(sw_if_index));
}

inline void link_buffers(vlib_buffer_t& last, const vlib_buffer_t& next) {
    last.flags |= BUFFER_NEXT_PRESENT;
    last.next_buffer = vlib_buffer_index(next);
}

// ThreadSanitizer cannot see into drivers and pools, so it is told when mbufs pass through them.
#ifdef __SANITIZE_THREAD__
inline void given_to_dpdk(std::span<rte_mbuf* const> mbufs) {
    for (rte_mbuf* next : mbufs)
        while (next) __tsan_release(std::exchange(next, next->next));
}
inline void taken_from_dpdk(std::span<rte_mbuf* const> mbufs) {
    for (rte_mbuf* mbuf : mbufs)
        for (; mbuf; mbuf = mbuf->next) __tsan_acquire(mbuf);
}
#else
inline void given_to_dpdk(std::span<rte_mbuf* const>) {}
inline void taken_from_dpdk(std::span<rte_mbuf* const>) {}
#endif

// For mbufs whose own fields are in step.
inline void free_mbufs(std::span<rte_mbuf*> mbufs) {
    given_to_dpdk(mbufs);
    rte_pktmbuf_free_bulk(mbufs.data(), mbufs.size());
}

// Lifts the poison from a buffer's slack, for good.
void open_slack(vlib_buffer_t& buffer);

// The pool of a CPU socket's lane, or failing that its first, or failing that any.
rte_mempool* buffer_pool_near(int socket, u32 lane = 0);

// The lane whose pool the thread takes buffers from. Before the threads start.
void set_buffer_lane(u32 thread, u32 lane);

}  // namespace fwd
