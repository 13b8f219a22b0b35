#include "dpa/dispatch.h"

#include <bit>
#include <utility>

#include <sched.h>

#include "base/clock.h"
#include "base/profile.h"
#include "dpa/message_table.h"
#include "host/threads.h"

namespace fwd {

static_assert(u32(DPA_PROFILE_ID_DPA_MAX_MSG) == DPA_MAX_MSG);

void barrier_state_t::take() {
    if (have_barrier_) return;
    sched_yield();  // a worker that shares this core gets a turn before it is stopped
    const profile_scope timed(DPA_PROFILE_ID_DPA_POLL_BARRIER);
    const u64 start = clock_usec();
    vlib_worker_thread_barrier_sync();
    wait_usec_ += clock_usec() - start;
    have_barrier_ = true;
}

void barrier_state_t::release() {
    if (std::exchange(have_barrier_, false)) vlib_worker_thread_barrier_release();
}

bool dpa_handle_rx_msg(const dpa_msg_view& rx, dpa_msg_t& tx, barrier_state_t& barrier) {
    tx.hdr = {.msg_tag = rx.tag};
    if (debug_on(debug_area::msg)) dpa_log_message(rx, DPA_MSG_RX);
    dpa_count_msg_stats(rx, DPA_MSG_RX);

    const dpa_message_row& row = dpa_message_info(rx.type);
    if (row.barrier == DPA_MSG_BARRIER_YES) barrier.take();
    if (row.barrier == DPA_MSG_BARRIER_NO) barrier.release();

    const profile_scope timed(rx.type < DPA_MAX_MSG ? dpa_profile_id_e(rx.type) : DPA_PROFILE_ID_UNKNOWN_MSG);
    if (!row.handler || rx.data.size() < row.least_body) return dpa_error(tx, DPA_ERR_NOT_SERVED);
    return row.handler(rx, tx);
}

bool dpa_handle_async_msg(dpa_msg_t& tx) {
    const auto event = dpa_async_event_e(std::countr_zero(dpa_pending_async_events()));
    tx.hdr = {};
    if (dpa_notifier* const write = dpa_event_notifier(event)) return write(tx);
    log_error("dpa_handle_async_msg: error: unhandled event ID {}\n", int(event));
    dpa_clear_async_event(event);
    return false;
}

}  // namespace fwd
