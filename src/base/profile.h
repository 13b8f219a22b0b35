// How long the agent's own steps take: a count, a total, a maximum and a histogram for each profile id.
// Every id is off until it is enabled. Main thread only.
//
//     const profile_scope timed(DPA_PROFILE_ID_DPA_POLL_RX);
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/types.h"

namespace fwd {

// clang-format off
#define DPA_PROFILED_STEPS(X) \
    X(DPA_INPUT) X(DPA_INPUT_ENTER) X(DPA_POLL) X(DPA_POLL_ENTER) X(DPA_POLL_MESSAGE) X(DPA_POLL_RX) \
    X(DPA_POLL_TX) X(DPA_POLL_STATS) X(DPA_POLL_NIC_STATS) X(DPA_POLL_BARRIER) X(HANDLE_INJECT) X(UNKNOWN_MSG)
// clang-format on

// The ids up to DPA_PROFILE_ID_DPA_MAX_MSG are the message types of the same number.
enum dpa_profile_id_e : u32 {
    DPA_PROFILE_ID_DPA_MAX_MSG = 52,
#define X(step) DPA_PROFILE_ID_##step,
    DPA_PROFILED_STEPS(X)
#undef X
        dpa_profile_id_count
};

// All times are in microseconds.
struct dpa_profile_t {
    static constexpr u32 max_interval_num = 1 << 16;

    std::string name;
    bool enabled = false;
    u32 interval_num = 20;   // buckets of the histogram; the last takes everything beyond
    u64 interval_time = 20;  // their width
    u64 log_time = 400;      // a longer interval is logged; 0 for never

    u64 total_usec = 0;
    u64 count = 0;
    u64 max = 0;
    u64 start = 0;  // of the open interval, or 0
    std::vector<u64> histogram;
};

extern std::array<dpa_profile_t, dpa_profile_id_count> profile_data;

inline constexpr std::string_view dpa_profile_path = "/root/dpa_profile";

// Names the ids, sets the defaults and loads the settings file, if there is one.
void dpa_profile_init(std::span<const std::string_view> message_names);

// Forgets the results, and fits the histogram to interval_num.
void clear_profile_data(dpa_profile_t& profile);

// Both are false if the settings file cannot be opened.
bool load_profile_data();
bool save_profile_data();

void dpa_profile_start(dpa_profile_id_e id);
void dpa_profile_stop(dpa_profile_id_e id);
// Measures the time from one call to the next.
void dpa_profile_stop_start(dpa_profile_id_e id);

// The agent's every pass opens several of these, so an id that is off costs only its test.
class profile_scope {
public:
    explicit profile_scope(dpa_profile_id_e id) : id_(id) {
        if (profile_data[id].enabled) dpa_profile_start(id);
    }
    profile_scope(const profile_scope&) = delete;
    ~profile_scope() {
        if (profile_data[id_].enabled) dpa_profile_stop(id_);
    }

private:
    dpa_profile_id_e id_;
};

}  // namespace fwd
