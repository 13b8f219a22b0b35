// Translates the timers of the packet generator.
#include <cstdio>

#include "tables/tbpg/logical.h"
#include "tables/tbpg/tables.h"
#include "tables/translate/frame.h"

namespace fwd {
namespace {

trans_layer_rc hvx_xlate_tbpg_anchor_rslt(const tbpg_anchor_table_t& in, tbpg_anchor_table_entry& out,
                                          handle_resolver resolve) {
    using from = tbpg_anchor_table_t;
    using f = tbpg_anchor_table_entry;
    if (in[from::app_type] > TBPG_LOGICAL_APP_CFM_CCM_RX) {
        std::fprintf(stderr, "app_id %d\n", static_cast<int>(in[from::app_type]));
        return Not_OK;
    }
    out.copy(in, f::number_events, f::app_type, f::sessions_per_event)
        .set(f::bitmaps_base_ptr, resolve(TBPG_BITMAP_STR, in[from::bitmaps_base_ptr]))
        .set(f::session_control_table_base_ptr,
             resolve(TBPG_SESSION_CTRL_STR, in[from::session_control_table_base_ptr]));
    return OK_pushHW;
}

u32 session_context_of(const tbpg_session_ctrl_t& in, handle_resolver resolve) {
    const hvx_lptr_t context = in[tbpg_session_ctrl_t::sess_context];
    switch (in[tbpg_session_ctrl_t::app_type]) {
    case TBPG_LOGICAL_APP_TEST1:
    case TBPG_LOGICAL_APP_TEST2: return in[tbpg_session_ctrl_t::sess_index];
    case TBPG_LOGICAL_APP_BFD_ASYNC_RX:
    case TBPG_LOGICAL_APP_BFD_ASYNC_TX: return resolve(HWBFD_ASYNC_SESSION_STR, context);
    case TBPG_LOGICAL_APP_BFD_ECHO_RX:
    case TBPG_LOGICAL_APP_BFD_ECHO_TX: return resolve(HWBFD_ECHO_PACKET_STR, context);
    case TBPG_LOGICAL_APP_CFM_CCM_TX: return resolve(CFM_HWO_TX_SESSION_STR, context);
    case TBPG_LOGICAL_APP_CFM_CCM_RX: return resolve(CFM_HWO_RX_SESSION_STR, context);
    default: return 0;
    }
}

trans_layer_rc hvx_xlate_tbpg_session_rslt(const tbpg_session_ctrl_t& in, tbpg_session_control_st& out,
                                           handle_resolver resolve) {
    using f = tbpg_session_control_st;
    if (in[tbpg_session_ctrl_t::app_type] > TBPG_LOGICAL_APP_CFM_CCM_RX) return Not_OK;
    out.copy(in, f::multiplier, f::countdown_jitter, f::countdown_base, f::new_timer, f::template_id)
        .set(f::session_context_ptr, session_context_of(in, resolve));
    return OK_pushHW;
}

constexpr dispatch_row rows[] = {
    dispatch<tbpg_tables, TBPG_ANCHOR_STR, hvx_int_key_xlate, hvx_xlate_tbpg_anchor_rslt>,
    dispatch<tbpg_tables, TBPG_BITMAP_STR, hvx_handle_key_xlate, hvx_copy_xlate<tbpg_bitmap_st>>,
    dispatch<tbpg_tables, TBPG_SESSION_CTRL_STR, hvx_handle_key_xlate, hvx_xlate_tbpg_session_rslt>,
};

}  // namespace

dispatch_rows tbpg_rows() { return rows; }

}  // namespace fwd
