// Packet buffers. Each is the private area and the data room of a DPDK mbuf, and is named on every
// thread by one 32-bit index. Between device receive and device transmit only the fields below
// describe a packet: nobody keeps the mbuf's own in step.
//
//   rte_mbuf | fields and metadata | headroom (the last half is pre-data) | data
//      128            128                           256                     2048
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

#include <immintrin.h>

#include "base/types.h"
#include "host/error.h"

// Under AddressSanitizer, poisoned gaps lie before and after the room.
#if defined(__SANITIZE_ADDRESS__)
#define FWD_BUFFER_GUARDS
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FWD_BUFFER_GUARDS
#endif
#endif

struct rte_mempool;

namespace fwd {

constexpr int BUFFER_HEADROOM = 256;
constexpr int BUFFER_PRE_DATA_SIZE = 128;
constexpr int BUFFER_DATA_SIZE = 2048;
constexpr u32 MAX_PACKET_SIZE = 10000;  // over a chain, as received from a device

constexpr u32 INVALID_INDEX = ~0U;  // of a buffer, a node, an interface

enum direction_e { RX, TX };

enum buffer_flag_e : u16 {
    BUFFER_NEXT_PRESENT = 1,  // `next_buffer` continues the packet
    BUFFER_TRACED = 2,
};

struct alignas(64) vlib_buffer_t {
    static constexpr std::size_t OPAQUE_SIZE = 96;
    static constexpr std::size_t HOT_OPAQUE_SIZE = 40;  // shares the cache line of these fields

    i16 current_data;    // where the packet starts, from data(); negative in the headroom
    u16 current_length;  // bytes in this buffer
    u16 flags;
    u16 error;  // what "error-drop" or "error-punt" counts it as: vlib_node_runtime_t::error()
    u16 total_length_not_including_first_buffer;  // always valid in a first buffer
    u8 l2_len;                                    // Ethernet header and up to two tags, as received
    u8 io_handoff_next_index;                     // the hand-off node's next slot (handoff.h)
    u32 next_buffer;
    u32 sw_if_index[2];                 // by direction_e
    alignas(8) u8 opaque[OPAQUE_SIZE];  // the plug-in's: never cleared, inherited by copies
    u32 trace_index;
#ifdef FWD_BUFFER_GUARDS
    alignas(64) u8 guard[64];
#endif
    alignas(64) u8 room[BUFFER_HEADROOM + BUFFER_DATA_SIZE];

    template <class Metadata>
    Metadata& metadata() {
        static_assert(sizeof(Metadata) <= OPAQUE_SIZE);
        static_assert(alignof(Metadata) <= 8);
        static_assert(std::is_trivially_copyable_v<Metadata>);
        return *std::launder(reinterpret_cast<Metadata*>(opaque));
    }
    template <class Metadata>
    const Metadata& metadata() const {
        return const_cast<vlib_buffer_t*>(this)->metadata<Metadata>();
    }

    // Where a received frame starts.
    u8* data() { return room + BUFFER_HEADROOM; }
    const u8* data() const { return room + BUFFER_HEADROOM; }
    u8* pre_data() { return data() - BUFFER_PRE_DATA_SIZE; }
    const u8* pre_data() const { return data() - BUFFER_PRE_DATA_SIZE; }

    // Where the packet starts now, and its bytes in this buffer.
    u8* current() { return data() + current_data; }
    const u8* current() const { return data() + current_data; }
    bytes_span bytes() { return {current(), current_length}; }
    bytes_view bytes() const { return {current(), current_length}; }

    // `count` bytes from the packet's start, whatever its length; fewer only at the end of the room.
    bytes_view raw(std::size_t count) const {
        return {current(), std::min<std::size_t>(count, BUFFER_DATA_SIZE - current_data)};
    }

    int headroom() const { return BUFFER_HEADROOM + current_data; }
    int tailroom() const { return BUFFER_DATA_SIZE - current_data - current_length; }

    // Strips `count` bytes from the front, or with a negative count uncovers them. Unchecked.
    void advance(int count) {
        current_data = static_cast<i16>(current_data + count);
        current_length = static_cast<u16>(current_length - count);
    }

    u32 length_in_chain() const { return current_length + total_length_not_including_first_buffer; }
    bool chained() const { return flags & BUFFER_NEXT_PRESENT; }
    bool traced() const { return flags & BUFFER_TRACED; }

    // The following buffer of the chain, or null; as const as this one.
    vlib_buffer_t* next();
    const vlib_buffer_t* next() const;
};
static_assert(offsetof(vlib_buffer_t, opaque) + vlib_buffer_t::HOT_OPAQUE_SIZE == 64);

// An index counts cache lines from here. Fixed before the first pool is made.
extern u8* buffer_memory_base;

// With `base` the value of buffer_memory_base, for a loop that the compiler cannot see leave it alone.
FWD_INLINE vlib_buffer_t& vlib_get_buffer(u32 index, u8* base) {
    return *reinterpret_cast<vlib_buffer_t*>(base + (std::size_t{index} << 6));
}
FWD_INLINE vlib_buffer_t& vlib_get_buffer(u32 index) { return vlib_get_buffer(index, buffer_memory_base); }

// The addresses of a run of indexes, `base` plus each index's cache lines: four at a time, each four one
// widening load, a shift, an add and a store.
template <class T>
FWD_INLINE void addresses_of(std::span<const u32> indexes, uintptr_t base, T** addresses) {
    static_assert(sizeof(T*) == sizeof(u64));
    const __m256i from = _mm256_set1_epi64x(static_cast<long long>(base));
    const auto four = [&](std::size_t at) __attribute__((always_inline)) {
        const __m256i lines =
            _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&indexes[at])));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(&addresses[at]),
                            _mm256_add_epi64(_mm256_slli_epi64(lines, 6), from));
    };
    std::size_t i = 0;
    for (; i + 8 <= indexes.size(); i += 8) four(i), four(i + 4);
    if (i + 4 <= indexes.size()) four(i), i += 4;
    for (; i < indexes.size(); ++i) addresses[i] = reinterpret_cast<T*>(base + (uintptr_t{indexes[i]} << 6));
}

// The indexes of a run of addresses, the inverse of `addresses_of`: four at a time, each four one load, a
// subtraction, a shift, a narrowing and a store.
template <class T>
FWD_INLINE void indexes_of(std::span<T* const> addresses, uintptr_t base, u32* indexes) {
    static_assert(sizeof(T*) == sizeof(u64));
    const __m256i from = _mm256_set1_epi64x(static_cast<long long>(base));
    const __m256i low_words = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    const auto four = [&](std::size_t at) __attribute__((always_inline)) {
        const __m256i lines = _mm256_srli_epi64(
            _mm256_sub_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(&addresses[at])), from), 6);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&indexes[at]),
                         _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(lines, low_words)));
    };
    std::size_t i = 0;
    for (; i + 8 <= addresses.size(); i += 8) four(i), four(i + 4);
    if (i + 4 <= addresses.size()) four(i), i += 4;
    for (; i < addresses.size(); ++i)
        indexes[i] = static_cast<u32>((reinterpret_cast<uintptr_t>(addresses[i]) - base) >> 6);
}

// The buffers of a run of indexes, all in one step.
FWD_INLINE void vlib_get_buffers(std::span<const u32> indexes, vlib_buffer_t** buffers) {
    addresses_of(indexes, reinterpret_cast<uintptr_t>(buffer_memory_base), buffers);
}

// With `base` the value of buffer_memory_base, for a loop that the compiler cannot see leave it alone.
FWD_INLINE u32 vlib_buffer_index(const vlib_buffer_t& buffer, const u8* base) {
    return static_cast<u32>((reinterpret_cast<const u8*>(&buffer) - base) >> 6);
}
inline u32 vlib_buffer_index(const vlib_buffer_t& buffer) {
    return vlib_buffer_index(buffer, buffer_memory_base);
}

inline vlib_buffer_t* vlib_buffer_t::next() { return chained() ? &vlib_get_buffer(next_buffer) : nullptr; }
inline const vlib_buffer_t* vlib_buffer_t::next() const { return const_cast<vlib_buffer_t*>(this)->next(); }

// Takes empty buffers (offset, length, flags and error 0, no interfaces) from the calling thread's
// pool. Returns how many of `indexes` it filled, which is fewer when the pool runs out.
[[nodiscard]] u32 vlib_buffer_alloc(std::span<u32> indexes);
// One such buffer, or null.
[[nodiscard]] vlib_buffer_t* vlib_buffer_alloc();

// Frees whole chains. Any thread may free any buffer.
void vlib_buffer_free(std::span<const u32> indexes);
void vlib_buffer_free(vlib_buffer_t& first);

// Appends to a packet, chaining further buffers as needed. When buffers run out it returns false
// and leaves a sound but shorter packet for the caller to free. A copy of a packet is made into one
// buffer, so that case is a copy in place.
[[nodiscard]] bool vlib_buffer_append_chained(vlib_buffer_t& first, bytes_view bytes);
[[nodiscard]] FWD_INLINE bool vlib_buffer_append(vlib_buffer_t& first, bytes_view bytes) {
    if (first.chained() || std::ptrdiff_t(bytes.size()) > first.tailroom()) [[unlikely]]
        return vlib_buffer_append_chained(first, bytes);
    std::memcpy(first.current() + first.current_length, bytes.data(), bytes.size());
    first.current_length += bytes.size();
    return true;
}

// Cuts a packet to `length` bytes, if it is longer, and frees the buffers that this empties.
void vlib_buffer_truncate(vlib_buffer_t& first, u32 length);

// Copies the packet's bytes from `offset` on into `out`; returns how many there were room for.
u32 vlib_buffer_read(const vlib_buffer_t& first, u32 offset, bytes_span out);

// Makes `copy` inherit interfaces, `l2_len` and the opaque area. The copy of a traced packet gets a
// trace of its own.
void vlib_buffer_copy_metadata(vlib_buffer_t& copy, const vlib_buffer_t& source);

// The CPU sockets that need a pool, in ascending order.
std::vector<unsigned> vlib_buffer_pool_sockets();

// Makes a socket's pool, unless it exists: one for each receive queue that a port may take (rx-queues),
// which share the buffers of the socket. A plug-in calls this on main-loop entry if it wants its
// own memory placed first; afterwards the host makes whichever pools are still missing.
maybe_error vlib_buffer_pool_create(unsigned socket);

struct buffer_pool_info {
    std::string name;
    unsigned socket;
    u32 lane;  // the receive queue of each port that takes its buffers from here
    u32 size;
    u32 in_use;  // exact only while no other thread runs
    std::vector<bytes_view> chunks;
    rte_mempool* mempool;
};
std::vector<buffer_pool_info> vlib_buffer_pools();

}  // namespace fwd
