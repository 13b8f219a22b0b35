/*
 * Turns rates in bits a second into the tokens a tick that the shaper multiplies by elapsed time,
 * and writes them with the rest of the configuration straight into the records that the scheduler
 * reads. A vport's rate is in whole bytes. A subport's rate, bursts and credits carry rate_shift
 * fraction bits, so these fields must change together. Freeing a subport only unshapes, marks and
 * closes it; the dequeue job and the sweep do the rest.
 */
#include "tm/config.h"

#include <limits>

namespace fwd {
namespace {

constexpr u64 sweep_seconds = 20;

// A tick is 2^tick_shift units of the clock. At 1,024,000,000 Hz and a shift of 10 there are
// 1,000,000 ticks a second, so 8,000,000 bits a second make 1 byte a tick.
double bytes_per_tick(const tm_t& tm, u64 rate, unsigned tick_shift) {
    return double(rate) / 8 / (double(tm.hz) / (1 << tick_shift));
}

// A rate that was asked for must become neither 0, which is unshaped, nor wrap.
template <class T>
T stored_rate(double tokens_per_tick, u64 asked) {
    return asked ? T(std::clamp<double>(tokens_per_tick, 1, std::numeric_limits<T>::max())) : 0;
}

// As many fraction bits as leave, of 32, one spare above the bursts and ten above the rate.
u8 rate_shift_for(double per_tick, u32 bursts) {
    // The cap keeps the cast and the shift within 64 bits. For 100 bytes a tick and bursts of
    // 16384, needed is 102400, which takes 17 bits and leaves a shift of 15.
    const u64 needed = u64{bursts} << 1 | u64(std::min(per_tick, 0x1p32)) << 10;
    // Zero must not reach countl_zero, whose 32 would be too far to shift a u32. Needs beyond 32
    // bits get no fraction at all.
    return needed && needed >> 32 == 0 ? std::countl_zero(u32(needed)) : 0;
}

}  // namespace

bool tm_map_vport(tm_t& tm, u32 vport, u32 port) {
    if (vport >= tm.num_vports || port >= tm.num_ports) return false;
    tm.vport[vport].port = port;
    return true;
}

bool tm_set_vport_rate(tm_t& tm, u32 vport, u64 rate, u32 maxburst) {
    if (vport >= tm.num_vports) return false;
    // There are no fraction bits here, so the half rounds to the nearest byte instead of down.
    tm.vport[vport].rate = stored_rate<u16>(bytes_per_tick(tm, rate, tm_vport_tick_shift) + 0.5, rate);
    tm.vport[vport].bucket.clip = maxburst;
    return true;
}

void tm_set_vport_deq_list(tm_t& tm, const tm_vport_set_t& set) {
    // vport_deq_set keeps the set as given, even empty, for tm_next_vport_to_deq; the dequeue job
    // goes by served_vports.
    tm.vport_deq_set = tm.served_vports = set;
    if (!set.size()) tm.served_vports.insert(0);
}

void tm_reset_vport_deq_list(tm_t& tm) {
    tm_vport_set_t all;
    // Members past num_vports do no harm, because a turn also needs the vport to be busy.
    for (u8 vport = 0; vport < tm_max_vports; vport++) all.insert(vport);
    tm_set_vport_deq_list(tm, all);
}

u8 tm_next_vport_to_deq(const tm_t& tm, u8 vport) {
    const tm_vport_set_t& set = tm.vport_deq_set;
    return set.next_shared(set, set.contains(vport) ? vport + 1 : 0).value_or(0);
}

bool tm_init_subport(tm_t& tm, u32 subport, u32 vport, u32 num_strict_queues) {
    if (subport >= tm.num_subports || vport >= tm.num_vports || num_strict_queues > tm_subport_queues)
        return false;
    tm_subport_t& sp = tm.subport[subport];
    // The assignment below overwrites the queues and their lists, so buds still chained there
    // would be lost.
    if (!sp.idle()) return false;

    sp = {.vport_index = u8(vport), .configured = true};
    for (u32 q = 0; q < tm_subport_queues; q++) {
        sp.queue[q].weight = q < num_strict_queues ? 0 : 1;
        // There may be fewer WRED records than queues. Only the lengths are cleared: after
        // tm_free_subport the limit stays 0 until tm_set_queue_limit raises it.
        if (const u32 number = subport * tm_subport_queues + q; number < tm.wred.size())
            tm.wred[number].iqlen = tm.wred[number].aqlen_i = tm.wred[number].aqlen_f = 0;
    }
    return true;
}

bool tm_set_subport_rate(tm_t& tm, u32 subport, u64 rate, u32 pri_maxburst, u32 be_maxburst) {
    if (subport >= tm.num_subports) return false;
    tm_subport_t& sp = tm.subport[subport];
    const double per_tick = bytes_per_tick(tm, rate, tm_subport_tick_shift);
    // The OR has the same top bit as the larger burst, which is all that the shift depends on.
    const u8 shift = rate_shift_for(per_tick, pri_maxburst | be_maxburst);
    // The buckets keep their bytes, in the new unit.
    const auto rescaled = [&](const tm_bucket_t& bucket, u32 maxburst) {
        // Credits of 800 at shift 3 are 100 bytes, and become 3200 at shift 5. The right shift
        // rounds down, so a debt never turns into 0.
        return tm_bucket_t{bucket.credits >> sp.rate_shift << shift, maxburst << shift};
    };
    sp.pri_bucket = rescaled(sp.pri_bucket, pri_maxburst);
    sp.be_bucket = rescaled(sp.be_bucket, be_maxburst);
    // Only now, since the conversion of both buckets reads the old shift.
    sp.rate_shift = shift;
    sp.rate = stored_rate<u32>(per_tick * (1u << shift), rate);
    return true;
}

bool tm_set_subport_weight(tm_t& tm, u32 subport, u16 weight) {
    if (subport >= tm.num_subports || !weight) return false;
    tm.subport[subport].weight = weight;
    return true;
}

bool tm_free_subport(tm_t& tm, u32 subport) {
    // This also checks the index before anything is written. Without a rate, the next refill
    // forgives any debt, so the packets need not wait for tokens.
    if (!tm_set_subport_rate(tm, subport, 0, 0, 0)) return false;
    tm.subport[subport].mark_for_delete = true;
    tm.subport[subport].configured = false;
    for (u32 q = 0; q < tm_subport_queues; q++) tm_set_queue_limit(tm, subport * tm_subport_queues + q, 0);
    // Until then tm_subport_recently_freed holds and asks for the sweep; freeing another subport
    // starts the time anew.
    tm.subport_free_timestamp = tm.current_time + sweep_seconds * tm.hz;
    return true;
}

bool tm_is_subport_configured(const tm_t& tm, u32 subport) {
    return subport >= tm.num_subports || tm.subport[subport].configured;
}

bool tm_is_subport_marked_for_delete(const tm_t& tm, u32 subport) {
    return subport < tm.num_subports && tm.subport[subport].mark_for_delete;
}

bool tm_is_subport_inuse(const tm_t& tm, u32 subport) {
    return tm_is_subport_configured(tm, subport) || tm_is_subport_marked_for_delete(tm, subport);
}

bool tm_set_queue_weight(tm_t& tm, u32 queue, u8 weight) {
    if (!tm.has_queue(queue) || !weight || tm.queue(queue).strict()) return false;
    tm.queue(queue).weight = weight;
    return true;
}

bool tm_set_queue_rate_mode(tm_t& tm, u32 queue, tm_q_rate_mode_t mode) {
    if (!tm.has_queue(queue)) return false;
    tm.queue(queue).rate_mode = mode;
    return true;
}

bool tm_set_queue_limit(tm_t& tm, u32 queue, u32 limit) {
    if (queue < tm.wred.size()) tm.wred[queue].q_th = limit;
    // A queue without a WRED record is accepted too, though nothing is stored for it.
    return queue < tm_max_queues;
}

const tm_vport_t* tm_get_vport_info(const tm_t& tm, u32 vport) {
    return vport <= tm_garbage_vport ? &tm.vport[vport] : nullptr;
}

const tm_subport_t* tm_get_subport_info(const tm_t& tm, u32 subport) {
    // The garbage subport sits at num_subports, just past the ordinary ones.
    return subport <= tm.num_subports ? &tm.subport[subport] : nullptr;
}

const tm_queue_t* tm_get_queue_info(const tm_t& tm, u32 queue) {
    // With 10 subports of 8 queues, 80 to 87 are the garbage subport's and pass; 88 / 8 = 11 does
    // not.
    return queue / tm_subport_queues <= tm.num_subports ? &tm.queue(queue) : nullptr;
}

u32 tm_queue_limit(const tm_t& tm, u32 queue) { return queue < tm.wred.size() ? tm.wred[queue].q_th : 0; }

u32 tm_strict_queues(const tm_subport_t& sp) {
    return std::count_if(sp.queue, std::end(sp.queue),
                         [](const tm_queue_t& queue) { return queue.strict(); });
}

u32 tm_rate_kbps(const tm_t& tm, const tm_vport_t& vp) {
    return (tm.hz >> tm_vport_tick_shift) * vp.rate * 8 / 1000;
}

u32 tm_rate_kbps(const tm_t& tm, const tm_subport_t& sp) {
    // The fraction bits go last, so that they still count in the product. A rate of 3,276,800 at
    // shift 15 is 100 bytes; at 1,000,000 ticks a second that is 800,000 kbps.
    return ((tm.hz >> tm_subport_tick_shift) * sp.rate * 8 >> sp.rate_shift) / 1000;
}

}  // namespace fwd
