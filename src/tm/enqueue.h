// The enqueue job: up to three packets go through its four parts together, one part a step.
#pragma once

#include "tm/shaper.h"
#include "tm/wred.h"

namespace fwd {

// A longer packet is accounted at this length, which keeps every sum of a bud within 15 bits.
inline constexpr u32 tm_max_packet_length = 24 * 1024;

// Lists a queue that has got its first packet, and its subport if need be.
FWD_INLINE void tm_activate_queue(tm_t& tm, u32 number) {
    const u16 sp_index = number / tm_subport_queues;
    const u8 q_index = number % tm_subport_queues;
    tm_subport_t& sp = tm.subport[sp_index];
    if (sp.queue[q_index].strict()) {
        sp.strict.push(q_index);
        if (sp.strict_active) return;
        if (!sp.pri_bucket.open()) tm_rate_update_sp(tm, sp);
        tm_activate_strict(tm, sp, sp_index);
    } else {
        sp.weighted.join(q_index);
        if (sp.be_active) return;
        if (!sp.be_bucket.open()) tm_rate_update_sp(tm, sp);
        tm_activate_weighted(tm, sp, sp_index);
    }
}

// Part 0: the packets enter.
FWD_INLINE void tm_enqueue_part_0(tm_t& tm, tm_enq_ctx_t& ctx, std::span<const tm_packet_t> packets) {
    ctx.count = 0;
    for (const auto& [pkt_handle, queue, length] : packets) {
        tm_queue_t& record = tm.queue(queue);
        __builtin_prefetch(&record, 1);
        ctx.queue[ctx.count] = &record;
        ctx.packet[ctx.count++] = {pkt_handle, queue, std::min(length, tm_max_packet_length)};
    }
    tm.stats.enqueue_pkt_counter += packets.size();
}

// Part 1: the queue has arrived, and tells which other record the packet will need.
FWD_INLINE void tm_enqueue_part_1(const tm_t& tm, const tm_packet_t& packet, const tm_queue_t& queue) {
    const void* const tail = &tm.bud_list[queue.tail];
    __builtin_prefetch(queue.packet_count ? tail : &tm.subport[packet.queue / tm_subport_queues], 1);
}

// Part 2: the packet joins its queue. Part 3 is the WRED update that this returns.
FWD_INLINE tm_wred_ctx_t tm_enqueue_part_2(tm_t& tm, const tm_packet_t& packet, tm_queue_t& queue) {
    if (!queue.packet_count) {
        queue.head = queue.tail = tm.bud_list.alloc();
        tm_activate_queue(tm, packet.queue);
    } else if (tm_bud_t& last = tm.bud_list[queue.tail]; last.full()) {
        last.next = tm.bud_list.alloc();
        if (queue.head == queue.tail) queue.head_next = last.next;
        queue.tail = last.next;
    }

    tm_bud_t& bud = tm.bud_list[queue.tail];
    bud.pkt_handle[bud.packet_count++] = packet.pkt_handle;
    bud.total_length += packet.length;
    if (queue.head == queue.tail) queue.copy_head(bud);

    queue.packet_count++;
    queue.length += packet.length;
    queue.length_delta += packet.length;
    return queue.length_delta > tm_wred_step ? tm_wred_schedule(tm, queue, packet.queue) : tm_wred_ctx_t{};
}

}  // namespace fwd
