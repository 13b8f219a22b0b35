// The Data Plane Agent as its handlers see it: its state, replies, and notifications. Everything here
// runs on the main thread.
//
// A handler takes the request and a reply buffer that already bears the request's tag, and says whether
// it has put a message there. It gets a row in dpa/message_table.cpp, which also gives the least body
// that it is called with and whether the workers are stopped meanwhile.
//
//     bool dpa_handle_region_adjustment(const dpa_msg_view& rx, dpa_msg_t& tx) {
//         const auto request = rx.body<dpa_req_region_adjustment_t>();
//         if (request.region_id >= dpa_get_num_regions()) return dpa_error(tx, DPA_ERR_INVALID_REGION);
//         return tx.put(DPA_RES_REGION_ADJUSTMENT, dpa_res_region_adjustment_t{0});
//     }
#pragma once

#include <initializer_list>
#include <string>

#include "base/log.h"
#include "npu/settings.h"
#include "protocol/bodies.h"

namespace fwd {

// The settings that the packet path reads too are in plane_settings.
struct dpa_input_main_t {
    std::string hostname, port;  // of the control plane
    std::string tb_dpa_place;    // "FILE:LINE: in the section ..." of tb_dpa_msg, for the replay's refusals

    bool ports_ready = false;      // the ports are known and numbered
    bool ports_requested = false;  // the control plane has asked for them
    bool non_virtual_ports = false;
    u32 num_ports_found = 0;
    u32 subint_active = 0;
    u32 subint_max = 0;  // 0 for no limit

    bool dpa_rx_activity = false;  // a message was served since the input node last looked
    bool sleep_on_idle = false;
    bool is_test_enabled = false;
    bool is_test_hb_disabled = false;

    u64 start_time = 0;  // wall_clock_ns()
    double start_time_monotonic = 0;
};

extern dpa_input_main_t dpa_input_main;

using dpa_handler = bool(const dpa_msg_view& rx, dpa_msg_t& tx);

inline constexpr bool no_reply = false;

// Makes the reply a DPA_ERROR. Always true, for the handler to return.
bool dpa_error(dpa_msg_t& tx, dpa_error_e error_type, std::initializer_list<u32> args = {});

// Notifications. While an event is posted, the poll calls its writer (see dpa/message_table.cpp) for one
// message after the other, lowest event first. The buffer comes with tag 0. The writer clears the event
// with its last message, and says whether it wrote one.
enum dpa_async_event_e { DPA_EVENT_LINK, DPA_EVENT_SFP_READ, DPA_EVENT_SFP_OIR, DPA_EVENT_OOR };

using dpa_notifier = bool(dpa_msg_t& tx);

void dpa_post_async_event(dpa_async_event_e event);
void dpa_clear_async_event(dpa_async_event_e event);
u64 dpa_pending_async_events();  // a bit for each

}  // namespace fwd
