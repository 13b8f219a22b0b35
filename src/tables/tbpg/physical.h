// The timer-based packet generator: the timers behind BFD, continuity checks and MAC aging.
#pragma once

#include "tables/table.h"

namespace fwd {

struct tbpg_anchor_table_entry : record<tbpg_anchor_table_entry, 16> {
    FIELD(number_events, 0, 0, 16);
    FIELD(app_type, 3, 0, 8);
    FIELD(sessions_per_event, 4, 0, 32);
    FIELD(bitmaps_base_ptr, 8, 0, 32);
    FIELD(session_control_table_base_ptr, 12, 0, 32);
};

struct tbpg_bitmap_st : record<tbpg_bitmap_st, 16> {};

struct tbpg_session_control_st : record<tbpg_session_control_st, 16> {
    FIELD(multiplier, 0, 0, 16);
    FIELD(countdown_jitter, 2, 0, 16);
    FIELD(countdown_base, 4, 0, 16);
    FIELD(new_timer, 6, 7, 1);
    FIELD(template_id, 7, 0, 8);
    FIELD(session_context_ptr, 8, 0, 32);
};

template <>
struct table<TBPG_ANCHOR_STR> {
    using entry = tbpg_anchor_table_entry;
};
template <>
struct table<TBPG_BITMAP_STR> {
    using entry = tbpg_bitmap_st;
};
template <>
struct table<TBPG_SESSION_CTRL_STR> {
    using entry = tbpg_session_control_st;
};

}  // namespace fwd
