// Shaping an instance's hierarchy, and reading it back. Rates are in bits a second, 0 for unshaped, and
// bursts in bytes. A setter returns false, and changes nothing, for a bad index or value; otherwise the
// scheduler uses the new value from its next refill or charge.
#pragma once

#include "tm/tm.h"

namespace fwd {

bool tm_map_vport(tm_t& tm, u32 vport, u32 port);
bool tm_set_vport_rate(tm_t& tm, u32 vport, u64 rate, u32 maxburst);

// The vports that take turns. Given none, vport 0 is served.
void tm_set_vport_deq_list(tm_t& tm, const tm_vport_set_t& set);
void tm_reset_vport_deq_list(tm_t& tm);
// The member that follows a member; any other vport leads to the first.
u8 tm_next_vport_to_deq(const tm_t& tm, u8 vport);

// Makes a subport new: unshaped, of weight 1, its first queues strict and the others of weight 1.
// Fails for one that is not idle.
bool tm_init_subport(tm_t& tm, u32 subport, u32 vport, u32 num_strict_queues);
bool tm_set_subport_rate(tm_t& tm, u32 subport, u64 rate, u32 pri_maxburst, u32 be_maxburst);
bool tm_set_subport_weight(tm_t& tm, u32 subport, u16 weight);
// Closes the subport's queues and marks it; it stays in use until its packets are gone (garbage.h).
bool tm_free_subport(tm_t& tm, u32 subport);

// The garbage subport, and any number past it, counts as configured.
bool tm_is_subport_configured(const tm_t& tm, u32 subport);
bool tm_is_subport_marked_for_delete(const tm_t& tm, u32 subport);
bool tm_is_subport_inuse(const tm_t& tm, u32 subport);

// Whether a queue is strict is settled with its subport: only a weighted one takes a weight.
bool tm_set_queue_weight(tm_t& tm, u32 queue, u8 weight);
bool tm_set_queue_rate_mode(tm_t& tm, u32 queue, tm_q_rate_mode_t mode);
bool tm_set_queue_limit(tm_t& tm, u32 queue, u32 limit);

// Null for a number out of range. The garbage vport, subport and queues are in range.
const tm_vport_t* tm_get_vport_info(const tm_t& tm, u32 vport);
const tm_subport_t* tm_get_subport_info(const tm_t& tm, u32 subport);
const tm_queue_t* tm_get_queue_info(const tm_t& tm, u32 queue);

u32 tm_queue_limit(const tm_t& tm, u32 queue);  // 0 for a queue without a WRED record
u32 tm_strict_queues(const tm_subport_t& sp);
// The rates in force, after rounding.
u32 tm_rate_kbps(const tm_t& tm, const tm_vport_t& vp);
u32 tm_rate_kbps(const tm_t& tm, const tm_subport_t& sp);

}  // namespace fwd
