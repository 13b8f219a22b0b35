#include "dpa/agent.h"

namespace fwd {

dpa_input_main_t dpa_input_main;

namespace {
u64 pending_async_events;
}

bool dpa_error(dpa_msg_t& tx, dpa_error_e error_type, std::initializer_list<u32> args) {
    if (debug_on(debug_area::msg))
        log_error("dpa_error: returning error for message tag {:#x} error={:#x}\n", tx.hdr.msg_tag,
                  u32(error_type));
    tx.put(DPA_ERROR, dpa_error_t{error_type, u32(args.size())});
    for (const u32 argument : args) tx.append(bytes_of(argument));
    return true;
}

void dpa_post_async_event(dpa_async_event_e event) { pending_async_events |= u64{1} << event; }

void dpa_clear_async_event(dpa_async_event_e event) { pending_async_events &= ~(u64{1} << event); }

u64 dpa_pending_async_events() { return pending_async_events; }

}  // namespace fwd
