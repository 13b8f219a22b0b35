// The traffic manager: the egress scheduler of one transmit thread.
//
//     port <- vport <- subport <- 8 queues <- buds <- packets
//
// Vports take turns. At a vport, and again within a subport, strict priority goes before weighted round
// robin. A vport has one shaper; a subport has one whose tokens go to its strict queues first. Queue
// number subport * 8 + offset names a queue everywhere, its WRED record included.
//
// An instance is one block of memory and knows nothing of the host: packets are handles, and the time
// is what it was last told. One thread steps it; whoever else changes it must have stopped that thread.
#pragma once

#include "tables/policer/records.h"
#include "tm/bucket.h"
#include "tm/bud.h"
#include "tm/fifo.h"
#include "tm/vport_set.h"
#include "tm/weighted_round.h"

namespace fwd {

inline constexpr u32 tm_max_ports = 200;
inline constexpr u32 tm_max_vports = 200;
inline constexpr u32 tm_max_subports = 65535;
inline constexpr u32 tm_subport_queues = 8;
inline constexpr u32 tm_max_queues = tm_max_subports * tm_subport_queues;

// The packets of deleted subports move to an extra subport, which drains through these.
inline constexpr u8 tm_garbage_vport = tm_max_vports;
inline constexpr u8 tm_garbage_port = tm_max_ports;

// The shapers tick once in this many cycles of the time-stamp counter, as a power of two.
inline constexpr unsigned tm_vport_tick_shift = 11;
inline constexpr unsigned tm_subport_tick_shift = 17;

inline constexpr u32 tm_lanes = 3;  // packets that one step takes

enum tm_fc_class_t : u8 { TM_FC_STRICT = 1, TM_FC_BEST_EFFORT = 2, TM_FC_ALL = 3 };
enum tm_fc_state_t : u8 { TM_XON, TM_XOFF };
// A strict queue that is excluded is not held back by its subport's shaper; the weighted queues pay.
enum tm_q_rate_mode_t : u8 { TM_Q_RATE_NORMAL, TM_Q_RATE_EXCLUDE };

using tm_wred_t = wred_q_tbl_result_st;

struct alignas(32) tm_queue_t {
    u32 head = 0, tail = 0;  // bud numbers, while it holds packets
    u32 packet_count = 0;
    u32 length = 0;
    i32 weight_credits = 0;
    // Copies from the head bud, so that charging it need not wait for memory.
    u32 head_next = 0;
    u16 head_total_length = 0;
    u8 head_packet_count = 0;
    u8 weight = 0;         // 0 for a strict queue
    i16 length_delta = 0;  // since the WRED record was last told
    bool credits_added = true;
    tm_q_rate_mode_t rate_mode = TM_Q_RATE_NORMAL;

    bool strict() const { return weight == 0; }
    void copy_head(const tm_bud_t& bud) {
        head_next = bud.next;
        head_total_length = bud.total_length;
        head_packet_count = bud.packet_count;
    }
};

struct alignas(cache_line_bytes) tm_subport_t {
    u64 timestamp = 0;
    tm_bucket_t pri_bucket, be_bucket;  // in bytes << rate_shift
    u32 rate = 0;                       // such units a tick; 0 is unshaped

    // A queue is listed while it holds packets, except between its selection and its charge.
    tm_queue_list_t strict;
    tm_weighted_round_t<tm_queue_list_t> weighted;

    i32 weight_credits = 0;
    u16 weight = 1;
    u8 vport_index = 0;
    u8 rate_shift = 0;
    bool credits_added = true;
    bool strict_active = false;    // on its vport's strict ring, or being served from it
    bool be_active = false;        // likewise for the vport's weighted round
    bool rate_active : 1 = false;  // waiting for tokens
    bool configured : 1 = false;
    bool mark_for_delete : 1 = false;

    tm_queue_t queue[tm_subport_queues];

    // A subport with packets is always in one of the three states.
    bool idle() const { return !strict_active && !be_active && !rate_active; }
};
static_assert(sizeof(tm_subport_t) == cache_line_bytes + tm_subport_queues * 32);

struct tm_vport_t {
    u64 timestamp = 0;
    tm_bucket_t bucket;  // in bytes
    u16 rate = 0;        // bytes a tick; 0 is unshaped
    u8 port = 0;
    tm_ring_t strict;
    tm_weighted_round_t<tm_ring_t> weighted;

    bool idle() const { return strict.empty() && weighted.empty(); }
};

struct tm_stats_t {
    u64 pipe_step_counter, enqueue_pkt_counter, dequeue_bud_counter, dequeue_pkt_counter;
};

struct tm_packet_t {
    u32 pkt_handle, queue, length;
};

// What the parts of a job hand to each other from step to step.
struct tm_wred_ctx_t {
    tm_wred_t* record;  // null when no update is due
    u32 iqlen;
};
struct tm_enq_ctx_t {
    u32 count;
    tm_packet_t packet[tm_lanes];
    tm_queue_t* queue[tm_lanes];  // of each packet, found once
    tm_wred_ctx_t wred[tm_lanes];
};
struct tm_deq_ctx_t {
    tm_queue_t* queue;  // null when nothing was selected
    u16 sp_index;
    u8 vp_index, q_index;
    u32 bud_index;
    tm_wred_ctx_t wred;
};
struct tm_sp_rate_ctx_t {
    u32 count;
    u16 sp_index[tm_lanes];
};
struct tm_pipe_state_t {
    // The job begun in step n has context n % 4.
    tm_enq_ctx_t enq_ctx[4];
    tm_deq_ctx_t deq_ctx[4];
    tm_sp_rate_ctx_t rate_ctx[4];
    u8 current_vport;
    u16 current_subport;  // of the sweep
};

struct tm_size_t {
    u32 num_ports = tm_max_ports;
    u32 num_vports = tm_max_vports;
    u32 num_subports = tm_max_subports;
    u32 num_buds = tm_max_buds;
};

struct alignas(cache_line_bytes) tm_t : tm_size_t {
    u64 hz;
    u64 current_time, current_time_sp, current_time_vp;
    u64 subport_free_timestamp;  // the sweep runs until then

    tm_subport_t* subport;  // the garbage subport is the last, at num_subports
    std::span<tm_wred_t> wred;
    tm_bud_list_t bud_list;
    tm_ring_t rate_list;           // subports that wait for tokens
    tm_vport_set_t vport_deq_set;  // as it was given
    tm_vport_set_t served_vports;  // the vports that take turns
    tm_vport_set_t busy_vports;    // those with a subport on a ring
    tm_stats_t stats;
    tm_pipe_state_t pipe_state;

    u8 port_fc[tm_max_ports + 1];  // the classes that are stopped
    tm_vport_t vport[tm_max_vports + 1];

    bool has_queue(u32 number) const { return number / tm_subport_queues < num_subports; }
    tm_queue_t& queue(u32 number) const {
        return subport[number / tm_subport_queues].queue[number % tm_subport_queues];
    }
};

size_t tm_sizeof(const tm_size_t& size);
inline size_t tm_max_size() { return tm_sizeof({}); }

// Makes an instance of tm_sizeof(size) bytes at `block`, which starts a cache line. Buds and rings, most
// of the block, are not touched until they are used. Queues beyond the end of `wred` keep no average.
tm_t* tm_init(void* block, std::span<tm_wred_t> wred, u64 hz, const tm_size_t& size);

inline void tm_update_time(tm_t& tm, u64 now) {
    tm.current_time = now;
    tm.current_time_vp = now >> tm_vport_tick_shift;
    tm.current_time_sp = now >> tm_subport_tick_shift;
}

struct tm_step_t {
    bool admitted;            // all the packets offered were taken; otherwise none, for want of buds
    u8 deq_port;              // of deq_bud
    const tm_bud_t* deq_bud;  // or null; to be given back with tm_free_bud
};

// One step of the pipeline: takes up to tm_lanes packets, each for a queue that the instance has, and
// hands out at most one bud. A packet offered to an idle instance comes out five steps later.
tm_step_t tm_pipeline_step(tm_t& tm, std::span<const tm_packet_t> packets = {});

inline void tm_free_bud(tm_t& tm, const tm_bud_t& bud) { tm.bud_list.free(bud); }
inline bool tm_is_idle(const tm_t& tm) {
    return tm.stats.enqueue_pkt_counter == tm.stats.dequeue_pkt_counter;
}

inline void tm_flow_control(tm_t& tm, u8 port, tm_fc_class_t classes, tm_fc_state_t state) {
    tm.port_fc[port] = state == TM_XOFF ? tm.port_fc[port] | classes : tm.port_fc[port] & ~classes;
}

}  // namespace fwd
