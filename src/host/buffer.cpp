#include "host/buffer.h"

#include <cstring>
#include <set>

#include <sanitizer/asan_interface.h>

#include <rte_errno.h>

#include "base/pages.h"
#include "host/cli.h"
#include "host/detail/graph.h"
#include "host/detail/lifecycle.h"
#include "host/detail/mbuf.h"
#include "host/detail/settings.h"
#include "host/host.h"
#include "host/memory.h"

namespace fwd {

u8* buffer_memory_base;

namespace {

constexpr u32 ELEMENT_SIZE = sizeof(rte_mbuf) + sizeof(vlib_buffer_t) + BUFFER_SLACK;
constexpr u32 PRIVATE_SIZE = offsetof(vlib_buffer_t, room) + BUFFER_HEADROOM - BUFFER_PRE_DATA_SIZE;
constexpr size_t INDEX_REACH = size_t{INVALID_INDEX} * cache_line_bytes;

// With the pool's header, an odd number of lines: the same field of many buffers then spreads over
// all the sets of a cache.
#ifndef FWD_BUFFER_GUARDS
static_assert((ELEMENT_SIZE / cache_line_bytes + 1) % 2 == 1);
#endif

// By socket, then by lane. Where each port has a receive queue for each I/O thread, the nth queue of
// every port takes its buffers from the nth lane's pool, and each buffer goes back to the pool that it
// came from: so the buffers of a lane pass only between the threads of that lane, and a worker never
// writes a line that another lane's worker wrote last.
std::array<std::vector<rte_mempool*>, RTE_MAX_NUMA_NODES> pools;
rte_mempool* first_pool;
int first_socket;                 // first_pool's
std::vector<u32> lane_of_thread;  // by thread index; lane 0 for a thread not named there

// One for each receive queue that a port may take.
u32 pool_lanes() { return std::clamp<u32>(settings().rx_queues, 1, vlib_worker_threads().size()); }

std::vector<bytes_view> chunks_of(rte_mempool* pool) {
    std::vector<bytes_view> chunks;
    const auto collect = [](rte_mempool*, void* list, rte_mempool_memhdr* chunk, unsigned) {
        static_cast<decltype(chunks)*>(list)->emplace_back(static_cast<u8*>(chunk->addr), chunk->len);
    };
    rte_mempool_mem_iter(pool, collect, &chunks);
    return chunks;
}

// Buffers that no hardware reaches need not lie in DPDK's heap, which without huge pages is made of
// small ones.
bool in_own_mapping() { return settings().no_huge && !settings().has_pci(); }

// In the process's own mapping, the lanes of the socket share one block, whose start the indexes count
// from; `block` is this lane's part of it.
bool populate(rte_mempool* pool, bytes_span block) {
    if (in_own_mapping()) {
        return !block.empty() &&
               rte_mempool_populate_iova(pool, reinterpret_cast<char*>(block.data()), RTE_BAD_IOVA,
                                         block.size(), nullptr, nullptr) == int(pool->size);
    }
    return rte_mempool_populate_default(pool) > 0 &&
           std::ranges::all_of(chunks_of(pool), [](bytes_view chunk) {
               return size_t(chunk.data() - buffer_memory_base) + chunk.size() < INDEX_REACH;
           });
}

void init_buffer(rte_mempool* pool, void*, void* element, unsigned index) {
    rte_pktmbuf_init(pool, nullptr, element, index);
#ifdef FWD_BUFFER_GUARDS
    vlib_buffer_t& buffer = buffer_of(static_cast<rte_mbuf*>(element));
    ASAN_POISON_MEMORY_REGION(buffer.guard, sizeof buffer.guard);
    ASAN_POISON_MEMORY_REGION(&buffer + 1, BUFFER_SLACK);
#endif
}

const cli_command show_buffers{"show buffers", "show buffers", [](auto& in, auto& out) -> maybe_error {
                                   out.line("{:<12} {:>6} {:>10} {:>10} {:>10}", "Pool", "Socket", "Size",
                                            "In use", "Free");
                                   for (const buffer_pool_info& pool : vlib_buffer_pools())
                                       out.line("{:<12} {:>6} {:>10} {:>10} {:>10}", pool.name, pool.socket,
                                                pool.size, pool.in_use, pool.size - pool.in_use);
                                   return in.expect_end();
                               }};

}  // namespace

void open_slack([[maybe_unused]] vlib_buffer_t& buffer) {
    ASAN_UNPOISON_MEMORY_REGION(&buffer + 1, BUFFER_SLACK);
}

rte_mempool* buffer_pool_near(int socket, u32 lane) {
    if (!first_pool) return nullptr;
    if (unsigned(socket) >= pools.size() || pools[socket].empty()) socket = first_socket;
    const std::vector<rte_mempool*>& lanes = pools[socket];
    return lanes[lane < lanes.size() ? lane : 0];
}

void set_buffer_lane(u32 thread, u32 lane) {
    if (lane_of_thread.size() <= thread) lane_of_thread.resize(thread + 1);
    lane_of_thread[thread] = lane;
}

size_t buffer_pool_bytes() { return size_t{buffers_per_pool()} * (ELEMENT_SIZE + cache_line_bytes); }

std::vector<unsigned> vlib_buffer_pool_sockets() {
    if (settings().no_huge) return {0};
    std::set<unsigned> sockets;
    for (const vlib_worker_thread_t& thread : vlib_worker_threads()) sockets.insert(thread.socket);
    for (const int socket : device_sockets())
        if (socket >= 0) sockets.insert(socket);
    return {sockets.begin(), sockets.end()};
}

namespace {

maybe_error create_lane(unsigned socket, u32 lane, bytes_span block) {
    // What the threads' caches can hold must leave most of a small pool in circulation.
    const u32 size = buffers_per_pool() / pool_lanes();
    const u32 cache = std::min<u32>(RTE_MEMPOOL_CACHE_MAX_SIZE, size / 4 / vlib_worker_threads().size());
    const std::string name =
        lane ? fmt::format("buffers{}.{}", socket, lane) : fmt::format("buffers{}", socket);
    rte_mempool* const pool = rte_mempool_create_empty(
        name.c_str(), size, ELEMENT_SIZE, cache, sizeof(rte_pktmbuf_pool_private),
        settings().no_huge ? SOCKET_ID_ANY : int(socket),
        RTE_MEMPOOL_F_NO_SPREAD | (in_own_mapping() ? RTE_MEMPOOL_F_NO_IOVA_CONTIG : 0));
    rte_pktmbuf_pool_private layout{RTE_PKTMBUF_HEADROOM + BUFFER_DATA_SIZE, PRIVATE_SIZE, 0};
    if (pool) rte_pktmbuf_pool_init(pool, &layout);
    // Where I/O threads feed workers, every buffer is freed on one thread and taken on another, through
    // the pool's shared store. A ring would hand out the buffer freed longest ago, so that a buffer came
    // back only after all the others, its lines long gone from every cache, and each packet would wait
    // for its header, metadata and headroom on the worker: the one-worker layout ran slower than one
    // thread for all. A stack hands out the ones freed last, whose lines are still near. Its lock is
    // taken once for each cache's worth of buffers. Without DPDK's stack driver, the ring serves.
    if (pool && rte_mempool_set_ops_byname(pool, "stack", nullptr) != 0)
        host_warning("buffers", "DPDK has no stack for the buffer pool; a ring serves, which is slower");
    if (!pool || !populate(pool, block)) {
        rte_mempool_free(pool);
        return failure(
            "there is not enough memory on socket {} for {} packet buffers ({} MiB): {}lower "
            "num-mbufs in the dpdk section",
            socket, size, buffer_pool_bytes() >> 20,
            settings().no_huge ? "" : "reserve more huge pages, or ");
    }
    rte_mempool_obj_iter(pool, init_buffer, nullptr);
    pools[socket].push_back(pool);
    if (!first_pool) first_pool = pool, first_socket = int(socket);
    return {};
}

}  // namespace

maybe_error vlib_buffer_pool_create(unsigned socket) {
    if (socket >= pools.size()) return failure("there is no CPU socket {}", socket);
    if (!pools[socket].empty()) return {};
    const u32 lanes = pool_lanes();
    bytes_span block;
    if (in_own_mapping()) {
        block = map_pages(buffer_pool_bytes());
        buffer_memory_base = block.data();
    } else {
        buffer_memory_base = reinterpret_cast<u8*>(dpdk_memory_start());
    }
    const size_t slice = block.size() / lanes;
    for (u32 lane = 0; lane < lanes; lane++)
        if (auto error =
                create_lane(socket, lane, block.empty() ? block : block.subspan(lane * slice, slice)))
            return error;
    return {};
}

std::vector<buffer_pool_info> vlib_buffer_pools() {
    const barrier_guard barrier;  // the threads' caches are counted too
    std::vector<buffer_pool_info> list;
    for (unsigned socket = 0; socket < pools.size(); socket++)
        for (u32 lane = 0; rte_mempool* const pool : pools[socket])
            list.push_back({pool->name, socket, lane++, pool->size, rte_mempool_in_use_count(pool),
                            chunks_of(pool), pool});
    return list;
}

u32 host_buffers_in_use() {
    u32 total = 0;
    for (const buffer_pool_info& pool : vlib_buffer_pools()) total += pool.in_use;
    return total;
}

namespace {

// The pool of the calling thread's socket, and the thread's cache of it. A pool, once made, lasts as long
// as the process, so a thread keeps its own once it exists: the socket's and the thread's numbers are
// calls into DPDK.
struct near_pool {
    rte_mempool* pool;
    rte_mempool_cache* cache;
};

near_pool thread_pool() {
    thread_local near_pool own{};
    if (own.pool) [[likely]]
        return own;
    const unsigned socket = rte_socket_id();
    if (socket >= pools.size() || pools[socket].empty()) return {first_pool, nullptr};
    const u32 thread = vlib_thread_index();
    rte_mempool* const pool =
        buffer_pool_near(int(socket), thread < lane_of_thread.size() ? lane_of_thread[thread] : 0);
    own = {pool, rte_mempool_default_cache(pool, rte_lcore_id())};
    return own;
}

// From the pool's shared store, or null.
FWD_COLD void* take_one(rte_mempool* pool, rte_mempool_cache* cache) {
    void* taken = nullptr;
    return pool && rte_mempool_generic_get(pool, &taken, 1, cache) == 0 ? taken : nullptr;
}

}  // namespace

u32 vlib_buffer_alloc(std::span<u32> indexes) {
    const auto [pool, cache] = thread_pool();
    rte_mbuf* mbufs[64];
    u32 done = 0;
    // A pool gives all that is asked for or nothing, so after a refusal ask for half.
    for (size_t batch = std::size(mbufs); pool && batch && done < indexes.size();) {
        batch = std::min(batch, indexes.size() - done);
        if (rte_mempool_generic_get(pool, reinterpret_cast<void**>(mbufs), batch, cache) != 0) {
            batch /= 2;
            continue;
        }
        taken_from_dpdk({mbufs, batch});
        for (rte_mbuf* const mbuf : std::span(mbufs, batch)) {
            vlib_buffer_t& buffer = buffer_of(mbuf);
            reset_buffer(buffer, 0, 0);
            indexes[done++] = vlib_buffer_index(buffer);
        }
    }
    return done;
}

// A packet's copies take their buffers one at a time, so this takes one alone: from the top of the thread's
// cache, as the pool would, and from the pool itself only when the cache is empty.
vlib_buffer_t* vlib_buffer_alloc() {
    const auto [pool, cache] = thread_pool();
    void* const taken = cache && cache->len != 0 ? cache->objs[--cache->len] : take_one(pool, cache);
    if (!taken) return nullptr;
    rte_mbuf* const mbuf = static_cast<rte_mbuf*>(taken);
    taken_from_dpdk({&mbuf, 1});
    vlib_buffer_t& buffer = buffer_of(mbuf);
    reset_buffer(buffer, 0, 0);
    return &buffer;
}

// In the graph an mbuf is as it lies in its pool, unchained and with one reference, so it goes
// straight back.
void vlib_buffer_free(std::span<const u32> indexes) {
    rte_mbuf* batch[FRAME_SIZE];
    u32 count = 0;
    rte_mempool* pool = first_pool;
    const auto give_back = [&] {
        given_to_dpdk({batch, count});
        if (count) rte_mempool_put_bulk(pool, reinterpret_cast<void**>(batch), std::exchange(count, 0));
    };
    for (const u32 index : indexes) {
        for (vlib_buffer_t* buffer = &vlib_get_buffer(index); buffer; buffer = buffer->next()) {
            rte_mbuf* const mbuf = mbuf_of(*buffer);
            if (mbuf->pool != pool || count == std::size(batch)) [[unlikely]] {
                give_back();
                pool = mbuf->pool;
            }
            batch[count++] = mbuf;
        }
    }
    give_back();
}

void vlib_buffer_free(vlib_buffer_t& first) {
    const u32 index = vlib_buffer_index(first);
    vlib_buffer_free({&index, 1});
}

bool vlib_buffer_append_chained(vlib_buffer_t& first, bytes_view bytes) {
    if (first.length_in_chain() + bytes.size() > UINT16_MAX) return false;
    vlib_buffer_t* last = &first;
    while (last->chained()) last = last->next();
    while (!bytes.empty()) {
        if (last->tailroom() <= 0) {
            vlib_buffer_t* const further = vlib_buffer_alloc();
            if (!further) return false;
            link_buffers(*last, *further);
            last = further;
        }
        const size_t count = std::min<size_t>(bytes.size(), last->tailroom());
        std::memcpy(last->current() + last->current_length, bytes.data(), count);
        last->current_length += count;
        if (last != &first) first.total_length_not_including_first_buffer += count;
        bytes = bytes.subspan(count);
    }
    return true;
}

void vlib_buffer_truncate(vlib_buffer_t& first, u32 length) {
    if (length >= first.length_in_chain()) return;
    vlib_buffer_t* last = &first;
    u32 left = length;
    for (; left > last->current_length; last = last->next()) left -= last->current_length;
    last->current_length = left;
    if (last->chained()) vlib_buffer_free(*last->next());
    last->flags &= ~BUFFER_NEXT_PRESENT;
    first.total_length_not_including_first_buffer = length - first.current_length;
}

u32 vlib_buffer_read(const vlib_buffer_t& first, u32 offset, bytes_span out) {
    u32 done = 0;
    for (const vlib_buffer_t* buffer = &first; buffer && done < out.size(); buffer = buffer->next()) {
        const u32 skipped = std::min<u32>(offset, buffer->current_length);
        const u32 count = std::min<size_t>(buffer->current_length - skipped, out.size() - done);
        std::memcpy(&out[done], buffer->current() + skipped, count);
        offset -= skipped;
        done += count;
    }
    return done;
}

void vlib_buffer_copy_metadata(vlib_buffer_t& copy, const vlib_buffer_t& source) {
    copy.l2_len = source.l2_len;
    std::memcpy(copy.sw_if_index, source.sw_if_index, sizeof copy.sw_if_index);
    std::memcpy(copy.opaque, source.opaque, sizeof copy.opaque);
    if (source.traced()) [[unlikely]]
        trace_copy(copy, source);
}

}  // namespace fwd
