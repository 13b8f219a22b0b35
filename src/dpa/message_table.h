// What the agent does with each type of message, and where the messages that it originates come from.
#pragma once

#include "dpa/agent.h"
#include "dpa/trace.h"

namespace fwd {

enum dpa_msg_barrier_e : u8 {
    DPA_MSG_BARRIER_YES,  // the handler needs the workers stopped
    DPA_MSG_BARRIER_NO,   // it takes too long for that, or stops them itself
    DPA_MSG_BARRIER_DONT_CARE,
};

struct dpa_message_row {
    dpa_msg_e type;
    dpa_tracer* trace = nullptr;
    dpa_msg_barrier_e barrier = DPA_MSG_BARRIER_NO;
    dpa_handler* handler = nullptr;  // none: the type is not served
    u32 least_body = 0;              // a shorter request is refused before it reaches the handler
};

// Any number has a row.
const dpa_message_row& dpa_message_info(dpa_msg_e type);

dpa_notifier* dpa_event_notifier(dpa_async_event_e event);

}  // namespace fwd
