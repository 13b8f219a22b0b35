// Weighted round robin by bytes, in constant time: among the subports of a vport, and among the
// queues of a subport.
//
// A member is served while its credit lasts, then waits on the negative list. When the positive list
// has run dry the two change places, and every member is owed its weight times a common factor: the
// least that lifts the deepest debtor above zero. It collects that when it is next served, so starting
// a round touches no member.
#pragma once

#include <algorithm>
#include <utility>

#include "base/types.h"

namespace fwd {

template <class T>
concept tm_weighted = requires(T member) {
    member.weight;          // never 0
    member.weight_credits;  // bytes
    member.credits_added;   // has collected what this round owes it
};

template <class Fifo>
struct tm_weighted_round_t {
    Fifo pos, neg;
    u16 pos_credits_to_add = 0;
    u16 neg_credits_to_add = 0;  // the most whole weights that a member of `neg` is short

    bool empty() const { return pos.empty() && neg.empty(); }

    // A member that had nothing to send starts in the next round, without credit.
    void join(u16 index) { neg.push(index); }
    static void leave(tm_weighted auto& member) {
        member.weight_credits = 0;
        member.credits_added = true;
    }

    // Takes out the member whose turn it is. The caller charges it, then requeues it or lets it leave.
    FWD_INLINE auto pop() {
        if (pos.empty()) {
            std::swap(pos, neg);
            pos_credits_to_add = std::exchange(neg_credits_to_add, 0) + 1;
        }
        return pos.pop();
    }

    FWD_INLINE void charge(tm_weighted auto& member, u16 bytes) const {
        if (!member.credits_added) member.weight_credits += member.weight * pos_credits_to_add;
        member.credits_added = true;
        member.weight_credits -= bytes;
    }

    FWD_INLINE void requeue(tm_weighted auto& member, u16 index) {
        if (member.weight_credits >= 0) return pos.push(index);
        neg.push(index);
        member.credits_added = false;
        neg_credits_to_add = std::max<u32>(neg_credits_to_add, u32(-member.weight_credits) / member.weight);
    }
};

}  // namespace fwd
