// What the scheduler should do, step for step, in the plainest containers and with no regard for speed.
#pragma once

#include <deque>
#include <optional>

#include "tm/instance.h"

namespace fwd {

// Models the pipeline: a step charges the bud selected in the step before, returns the one charged
// in that step, selects the next, and only then lets packets into the queues. A packet offered in
// step 1 is queued in step 3, selected in 4, charged in 5 and returned in 6.
class scheduler_model {
public:
    struct share {
        i64 weight = 1, credit = 0;
        bool owed = false;
    };
    // Members in debt wait in next. When now runs out, the lists change places and the deepest
    // debt, divided by weight, sets a factor that lifts the whole round above zero. With buds of
    // 3100 bytes, weights 1 and 3 both fall to -3100, and the factor is 3101. The first then goes
    // to -3099 after one bud, the other to 3103, 3 and -3097: three buds to one.
    struct round {
        std::deque<u32> now, next;
        i64 factor = 0, deepest = 0;

        bool empty() const { return now.empty() && next.empty(); }
        u32 pop() {
            if (now.empty()) now.swap(next), factor = deepest + 1, deepest = 0;
            return take(now);
        }
        // The grant is added at a member's first turn in a round; owed is then worked out anew, so
        // it comes once. A member that leaves gives up both credit and debt.
        void settle(share& member, u32 index, i64 bytes, bool stays) {
            member.credit += (member.owed ? member.weight * factor : 0) - bytes;
            if (!stays) member.credit = 0;
            member.owed = member.credit < 0;
            if (member.owed) deepest = std::max(deepest, -member.credit / member.weight);
            if (stays) (member.owed ? next : now).push_back(index);
        }
    };
    struct queue_t : share {
        std::deque<std::vector<tm_packet_t>> buds;
        bool excluded = false;
    };
    struct subport_t : share {
        u32 vport = 0;
        queue_t queue[8];
        std::deque<u32> strict;
        round weighted;
        // pri pays for strict queues and be for weighted and excluded ones, both in bytes shifted
        // left by shift; clip is their cap.
        i64 rate = 0, shift = 0, clip = 0, pri = 0, be = 0, stamp = 0;
        bool strict_active = false, be_active = false, waiting = false, marked = false;
    };
    struct vport_t {
        u8 port = 0;
        std::deque<u32> strict;
        round weighted;
        i64 rate = 0, clip = 0, credit = 0, stamp = 0;
    };

    static constexpr u32 garbage = 1 << 20;
    std::map<u32, subport_t> subports;
    std::map<u32, vport_t> vports;
    // Bit 0 stops the strict queues of a port, bit 1 the weighted ones.
    std::map<u32, u8> stopped;

    scheduler_model() {
        subports[garbage].vport = vports[200].port = 200;
        subports[garbage].queue[0].weight = 0;
    }

    std::optional<sent_bud> step(std::vector<tm_packet_t> packets, u64 time, bool garbage_first) {
        now = time;
        const auto out = std::exchange(charged, selected ? std::optional(charge(*selected)) : std::nullopt);
        selected = garbage_first && !vports[200].strict.empty() ? std::nullopt : select_in_turn();
        if (!selected) selected = select(200);

        entering.push_back(std::move(packets));
        for (const tm_packet_t& packet : take(entering)) enqueue(packet);

        // Subports taken from the rate list now are refilled in the next step. One is taken, a
        // second if more than 250 are then left, and a third if more than 500 are.
        const auto woken = std::exchange(waking, {});
        while (waking.size() < 3 && rate_list.size() > 250 * waking.size()) waking.push_back(take(rate_list));
        for (const u32 s : woken) {
            refill(subports[s]);
            // Cleared first, so that activate can put a subport still in debt back on the list.
            subports[s].waiting = false;
            activate(s, false);
            activate(s, true);
        }
        return out;
    }

private:
    struct choice {
        u32 subport, queue;
    };

    template <class T>
    static T take(std::deque<T>& line) {
        T first = std::move(line.front());
        line.pop_front();
        return first;
    }
    static i64 bytes_of(const std::vector<tm_packet_t>& bud) {
        i64 bytes = 0;
        for (const tm_packet_t& packet : bud) bytes += packet.length;
        return bytes;
    }

    // Time counts in units of 2^17 ticks. What pri gains beyond clip spills into be: with clip
    // 100, pri 80 and a gain of 50, pri stops at 100 and be gets 30. Without a rate both are zero.
    void refill(subport_t& sp) const {
        sp.pri += sp.rate * ((now >> 17) - std::exchange(sp.stamp, now >> 17));
        if (sp.pri > sp.clip) sp.be = std::min(sp.be + sp.pri - sp.clip, sp.clip), sp.pri = sp.clip;
        if (!sp.rate) sp.pri = sp.be = 0;
    }

    // Puts a class that has packets on its vport's list if its credit is not negative. Otherwise
    // the subport goes on the rate list, once for both classes.
    void activate(u32 s, bool strict) {
        subport_t& sp = subports[s];
        bool& active = strict ? sp.strict_active : sp.be_active;
        if (active || (strict ? sp.strict.empty() : sp.weighted.empty())) return;
        active = (strict ? sp.pri : sp.be) >= 0;
        if (active)
            (strict ? vports[sp.vport].strict : vports[sp.vport].weighted.next).push_back(s);
        else if (!std::exchange(sp.waiting, true))
            rate_list.push_back(s);
    }

    void enqueue(const tm_packet_t& packet) {
        const u32 s = packet.queue / 8, q = packet.queue % 8;
        subport_t& sp = subports[s];
        auto& buds = sp.queue[q].buds;
        if (buds.empty()) {
            const bool strict = sp.queue[q].weight == 0;
            (strict ? sp.strict : sp.weighted.next).push_back(q);
            // Catches up on time first, or a debt long since paid would send the subport to the
            // rate list.
            if (strict ? !sp.strict_active && sp.pri < 0 : !sp.be_active && sp.be < 0) refill(sp);
            activate(s, strict);
        }
        // The size is tested before adding: 3000 bytes still take a packet of 100, while 3100 take
        // no more.
        if (buds.empty() || buds.back().size() == 6 || bytes_of(buds.back()) >= 3072) buds.emplace_back();
        buds.back().push_back(packet);
    }

    std::optional<choice> select_in_turn() {
        for (const u32 from : {turn, 0u})
            for (const auto& [v, vp] : vports) {
                if (v < from || v == 200 || (vp.strict.empty() && vp.weighted.empty())) continue;
                // The turn moves on even if select then finds the vport stopped or out of credit.
                turn = v + 1;
                return select(v);
            }
        return {};
    }

    std::optional<choice> select(u32 v) {
        vport_t& vp = vports[v];
        const i64 ticks = (now >> 11) - std::exchange(vp.stamp, now >> 11);
        vp.credit = std::min(vp.credit + vp.rate * ticks, vp.clip);
        if (vp.credit < 0) return {};
        if (!vp.strict.empty() && !(stopped[vp.port] & 1)) {
            // Off the list but still marked active, this class of the subport cannot be chosen
            // again before its charge.
            const u32 s = take(vp.strict);
            return choice{s, take(subports[s].strict)};
        }
        if (vp.weighted.empty() || stopped[vp.port] & 2) return {};
        const u32 s = vp.weighted.pop();
        return choice{s, subports[s].weighted.pop()};
    }

    // Moves what is left of one class into the garbage queue. The selected bud has been taken out
    // by then, so one more bud of the class still leaves by its own port.
    void discard(subport_t& sp, bool strict) {
        subport_t& heap = subports[garbage];
        for (queue_t& queue : sp.queue)
            while ((queue.weight == 0) == strict && !queue.buds.empty())
                heap.queue[0].buds.push_back(take(queue.buds));
        if (!heap.queue[0].buds.empty()) heap.strict = {0};
        activate(garbage, true);
        strict ? sp.strict.clear() : (sp.weighted.now.clear(), sp.weighted.next.clear());
    }

    sent_bud charge(choice chosen) {
        const auto [s, q] = chosen;
        subport_t& sp = subports[s];
        queue_t& queue = sp.queue[q];
        vport_t& vp = vports[sp.vport];
        const auto bud = take(queue.buds);
        const i64 bytes = bytes_of(bud), cost = sp.rate ? bytes << sp.shift : 0;
        const bool strict = queue.weight == 0;

        if (vp.rate) vp.credit -= bytes;
        if (sp.marked) discard(sp, strict);
        if (strict) {
            refill(sp);
            if (!queue.excluded) sp.pri -= cost;
            if (queue.excluded && sp.be >= -268435454) sp.be -= cost;
            if (!queue.buds.empty()) sp.strict.push_back(q);
            sp.strict_active = false;
        } else {
            sp.be -= cost;
            sp.weighted.settle(queue, q, bytes, !queue.buds.empty());
            sp.be_active = !sp.weighted.empty() && sp.be >= 0;
            // Weights share bytes, not cost. A subport out of rate credit leaves the vport's
            // round, and activate below puts it on the rate list if it has packets left.
            vp.weighted.settle(sp, s, bytes, sp.be_active);
        }
        activate(s, strict);

        sent_bud out{vp.port};
        for (const tm_packet_t& packet : bud) out.handles.push_back(packet.pkt_handle);
        return out;
    }

    i64 now = 0;
    u32 turn = 0;
    std::deque<std::vector<tm_packet_t>> entering{{}, {}};
    std::optional<choice> selected;
    std::optional<sent_bud> charged;
    std::deque<u32> rate_list;
    std::vector<u32> waking;
};

}  // namespace fwd
