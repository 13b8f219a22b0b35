// The timers of the packet generator as the control plane sends them.
#pragma once

#include "tables/common.h"
#include "tables/tbpg/physical.h"

namespace fwd {

enum tbpg_logical_app_type : u32 {
    TBPG_LOGICAL_APP_TEST1,
    TBPG_LOGICAL_APP_TEST2,
    TBPG_LOGICAL_APP_BFD_ASYNC_RX,
    TBPG_LOGICAL_APP_BFD_ASYNC_TX,
    TBPG_LOGICAL_APP_BFD_ECHO_RX,
    TBPG_LOGICAL_APP_BFD_ECHO_TX,
    TBPG_LOGICAL_APP_MAC_AGE,
    TBPG_LOGICAL_APP_CFM_CCM_TX,
    TBPG_LOGICAL_APP_CFM_CCM_RX,
};

struct tbpg_anchor_table_t : record<tbpg_anchor_table_t, 40> {
    FIELD_AS(tbpg_logical_app_type, app_type, 0, 0, 32);
    FIELD(number_events, 4, 0, 16);
    FIELD(sessions_per_event, 6, 0, 16);
    NESTED(hvx_lptr_t, session_control_table_base_ptr, 8);
    NESTED(hvx_lptr_t, bitmaps_base_ptr, 24);
};

struct tbpg_session_ctrl_t : record<tbpg_session_ctrl_t, 28> {
    FIELD(countdown_base, 0, 0, 16);
    FIELD(countdown_jitter, 2, 0, 16);
    FIELD(multiplier, 4, 0, 16);
    FIELD(template_id, 6, 0, 8);
    FIELD_AS(tbpg_logical_app_type, app_type, 7, 0, 8);
    FIELD(new_timer, 11, 0, 8);
    NESTED(hvx_lptr_t, sess_context, 12);
    FIELD(sess_index, 12, 0, 32);  // of the test applications
};

template <>
struct logical_table<HVY_TID_TBPG_ANCHOR> {
    using key = u32;
    using result = tbpg_anchor_table_t;
};
template <>
struct logical_table<HVY_TID_TBPG_BITMAPS> {
    using key = hvx_lptr_t;
    using result = tbpg_bitmap_st;
};
template <>
struct logical_table<HVY_TID_TBPG_SESSION> {
    using key = hvx_lptr_t;
    using result = tbpg_session_ctrl_t;
};

}  // namespace fwd
