// The two kinds of waiting line in the scheduler: subports wait in a ring, queues in one word.
#pragma once

#include <bit>

#include "base/types.h"

namespace fwd {

// Subport numbers, oldest first. A subport is in a ring at most once and the ring has a slot for
// each, so it cannot overflow.
class tm_ring_t {
public:
    tm_ring_t() = default;
    // The number of slots is a power of two, at most 65536.
    explicit tm_ring_t(std::span<u16> slots) : slots_(slots.data()), mask_(slots.size() - 1) {}

    bool empty() const { return head_ == tail_; }
    u16 size() const { return tail_ - head_; }
    u16 peek(u16 ahead) const { return slots_[(head_ + ahead) & mask_]; }

    void push(u16 subport) { slots_[tail_++ & mask_] = subport; }
    u16 pop() {
        const u16 subport = slots_[head_++ & mask_];
        if (empty()) head_ = tail_ = 0;  // a ring that often runs dry stays in one cache line
        return subport;
    }

private:
    u16* slots_ = nullptr;
    u16 mask_ = 0, head_ = 0, tail_ = 0;
};

// Up to eight queue offsets, a nibble each, the oldest highest. They are stored plus one, so that
// the word also tells how many there are.
class tm_queue_list_t {
public:
    bool empty() const { return word_ == 0; }
    u8 size() const { return (std::bit_width(word_) + 3) / 4; }

    void push(u8 offset) { word_ = word_ << 4 | (offset + 1); }
    u8 pop() {
        const unsigned shift = 4 * (size() - 1);
        const u8 offset = (word_ >> shift) - 1;
        word_ &= (1u << shift) - 1;
        return offset;
    }

private:
    u32 word_ = 0;
};

}  // namespace fwd
