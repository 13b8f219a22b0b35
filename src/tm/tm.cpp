/*
 * Builds an instance inside one block from the caller: the tm_t itself, then subports, buds, the
 * stack of free buds and the rings. tm_sizeof must add up exactly what tm_init cuts, so an array
 * added to one belongs in the other.
 */
#include "tm/tm.h"

#include <memory>

#include "base/check.h"
#include "tm/config.h"

namespace fwd {
namespace {

// Three for each vport, garbage included: one strict, and two for the weighted round.
constexpr size_t ring_count = 3 * (tm_max_vports + 1) + 1;  // the vports' and the rate list

// One slot more for the garbage subport, then up to a power of two for the ring's mask: 1000
// subports get 1024 slots.
size_t ring_slots(const tm_size_t& size) { return std::bit_ceil(size.num_subports + 1); }

// Cuts the next array off a block. The arrays are cut in order of falling alignment.
template <class T>
std::span<T> cut(void*& block, size_t count) {
    const std::span array{static_cast<T*>(block), count};
    block = array.data() + count;
    return array;
}

// Until it is configured, a subport has two strict queues and six with weights 1 to 6.
void init_subports(const tm_t& tm) {
    tm_subport_t fresh;
    for (u8 q = 2; q < tm_subport_queues; q++) fresh.queue[q].weight = q - 1;
    for (u32 s = 0; s <= tm.num_subports; s++) {
        // Subports are dealt out in turn: with 4 vports, number 6 goes to vport 2. Garbage has a
        // vport of its own.
        fresh.vport_index = s < tm.num_subports ? s % tm.num_vports : tm_garbage_vport;
        std::construct_at(&tm.subport[s], fresh);
    }
}

}  // namespace

size_t tm_sizeof(const tm_size_t& size) {
    return sizeof(tm_t) + (size.num_subports + 1) * sizeof(tm_subport_t) +
           size.num_buds * (sizeof(tm_bud_t) + sizeof(u32)) + ring_count * ring_slots(size) * sizeof(u16);
}

tm_t* tm_init(void* block, std::span<tm_wred_t> wred, u64 hz, const tm_size_t& size) {
    const auto [num_ports, num_vports, num_subports, num_buds] = size;
    FWD_CHECK(num_ports <= 200);
    FWD_CHECK(num_vports <= 200);
    // The garbage subport's number, at most 65535, must still fit the u16 slots of the rings.
    FWD_CHECK(num_subports <= ((64 * 1024) - 1));
    // Of 32 buds, number 0 is never used and 16 are held back, which leaves free_count at 15; it
    // would wrap below zero with too few.
    FWD_CHECK(num_vports > 0 && num_subports > 0 && num_buds >= 32);
    FWD_CHECK(block && reinterpret_cast<uintptr_t>(block) % cache_line_bytes == 0);
    FWD_CHECK(reinterpret_cast<uintptr_t>(wred.data()) % sizeof(tm_wred_t) == 0);

    tm_t& tm = *new (cut<tm_t>(block, 1).data()) tm_t{size};
    tm.hz = hz;
    // Records beyond the ordinary queues are ignored, so the garbage queue has none.
    tm.wred = wred.first(std::min<size_t>(wred.size(), num_subports * tm_subport_queues));
    tm.subport = cut<tm_subport_t>(block, num_subports + 1).data();
    init_subports(tm);

    const auto buds = cut<tm_bud_t>(block, num_buds);
    tm.bud_list = {buds, cut<u32>(block, num_buds)};

    const auto ring = [&] { return tm_ring_t(cut<u16>(block, ring_slots(size))); };
    tm.rate_list = ring();
    for (u32 v = 0; v <= tm_garbage_vport; v++)
        tm.vport[v] = {.port = u8(v < num_vports ? v : 0), .strict = ring(), .weighted = {ring(), ring()}};
    tm.vport[tm_garbage_vport].port = tm_garbage_port;
    tm_reset_vport_deq_list(tm);
    return &tm;
}

}  // namespace fwd
