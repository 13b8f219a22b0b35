// Buds: bundles of up to six packets of one queue. A queue is a chain of buds, and the bud is the
// unit that the scheduler serves and charges.
#pragma once

#include "base/types.h"

namespace fwd {

inline constexpr u32 tm_max_buds = 512 * 1024;
inline constexpr u32 tm_bud_packets = 6;
inline constexpr u32 tm_bud_byte_threshold = 3072;

struct alignas(32) tm_bud_t {
    u32 pkt_handle[tm_bud_packets];
    u16 total_length;
    u8 packet_count;
    u32 next;  // in the queue's chain

    bool full() const { return packet_count == tm_bud_packets || total_length >= tm_bud_byte_threshold; }
    std::span<const u32> packets() const { return {pkt_handle, packet_count}; }
};
static_assert(sizeof(tm_bud_t) == 32);

// The free buds are a stack of their numbers: the next one taken is the last one freed, still in the
// cache, and taking it reads nothing from the bud itself.
class tm_bud_list_t {
public:
    tm_bud_list_t() = default;
    tm_bud_list_t(std::span<tm_bud_t> buds, std::span<u32> stack)
        : bud_(buds.data()), stack_(stack.data()), total_(buds.size()) {
        for (u32 number = total_ - 1; number > 0; number--) stack_[depth_++] = number;  // 0 is never used
    }

    tm_bud_t& operator[](u32 number) const { return bud_[number]; }
    u32 total() const { return total_; }
    u32 free_count() const { return depth_ - held_back; }

    // Cannot fail, because packets are admitted only while buds are to spare.
    u32 alloc() {
        const u32 number = stack_[--depth_];
        bud_[number].total_length = 0;
        bud_[number].packet_count = 0;
        return number;
    }
    void free(const tm_bud_t& bud) { stack_[depth_++] = &bud - bud_; }

private:
    static constexpr u32 held_back = 16;

    tm_bud_t* bud_ = nullptr;
    u32* stack_ = nullptr;
    u32 total_ = 0, depth_ = 0;
};

}  // namespace fwd
