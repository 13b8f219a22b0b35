#include "dpa/session.h"

#include <thread>

#include "base/clock.h"
#include "host/generator.h"

namespace fwd {

namespace {

void block_input(u64 duration_us) {
    if (duration_us == 0) {
        log_info("Blocking input thread indefinitely\n");
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(500));
    }
    log_info("Blocking input thread for {}us\n", duration_us);
    std::this_thread::sleep_for(std::chrono::duration<u64, std::micro>(duration_us));
}

dpa_test_outcome_e run_test(const dpa_req_test_msg_t& request) {
    dpa_input_main_t& agent = dpa_input_main;
    if (request.magic != DPA_TEST_MAGIC) return DPA_TEST_RC_BAD_MAGIC_NUMBER;
    if (request.type != DPA_TEST_ENABLE && !agent.is_test_enabled) return DPA_TEST_RC_TESTS_NOT_ENABLED;

    switch (request.type) {
    case DPA_TEST_ENABLE:
        agent.is_test_enabled = request.is_enable();
        if (!agent.is_test_enabled) agent.is_test_hb_disabled = false;
        log_info("Test is now {}abled\n", agent.is_test_enabled ? "en" : "dis");
        return DPA_TEST_RC_OK;
    case DPA_TEST_HB_CONTROL:
        agent.is_test_hb_disabled = request.stop();
        log_info("Heartbeat handling is now is now {}abled\n", request.stop() ? "dis" : "en");
        return DPA_TEST_RC_OK;
    case DPA_TEST_BLOCK_DPA_INPUT: block_input(request.duration_us()); return DPA_TEST_RC_OK;
    default: return DPA_TEST_RC_UNRECOGNIZED_TYPE;
    }
}

}  // namespace

bool dpa_handle_hello(const dpa_msg_view&, dpa_msg_t& tx) { return tx.put(DPA_RES_HELLO, dpa_res_hello_t{}); }

bool dpa_handle_heartbeat(const dpa_msg_view& rx, dpa_msg_t& tx) {
    if (dpa_input_main.is_test_hb_disabled) return no_reply;

    auto beat = rx.body<dpa_res_heartbeat_t>();
    const u64 now = wall_clock_ns();
    beat.dpa_receive_ts = {now / 1'000'000'000, now % 1'000'000'000};

    // The echo is as long as the request, whether that cuts it or pads it.
    tx.put(DPA_RES_HEARTBEAT);
    tx.extend(rx.data.size());
    tx.update(beat);
    return true;
}

bool dpa_handle_capability(const dpa_msg_view&, dpa_msg_t& tx) {
    return tx.put(DPA_RES_CAPABILITY, dpa_res_capability_t{dpa_input_main.subint_max});
}

bool dpa_handle_test(const dpa_msg_view& rx, dpa_msg_t& tx) {
    const auto request = rx.body<dpa_req_test_msg_t>();
    return tx.put(DPA_RES_TEST, dpa_res_test_msg_t{request.type, run_test(request)});
}

bool dpa_handle_error(const dpa_msg_view& rx, dpa_msg_t&) {
    const auto error = rx.body<dpa_error_t>();
    if (error.error_type == DPA_ERR_START_PACKET_FLOW && error.num_args != 0 &&
        rx.item<dpa_error_t, u32>(0) == 0u)
        pg_enable_streams();
    return no_reply;
}

}  // namespace fwd
