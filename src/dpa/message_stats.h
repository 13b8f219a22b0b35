// Counts and rates of the messages received and sent, by type. Datagrams are counted here too.
#pragma once

#include <string>

#include "protocol/message.h"

namespace fwd {

enum dpa_msg_dir_e { DPA_MSG_RX, DPA_MSG_TX };

constexpr std::string_view direction_name(dpa_msg_dir_e dir) { return dir == DPA_MSG_RX ? "RX" : "TX"; }

void dpa_count_msg_stats(const dpa_msg_view& msg, dpa_msg_dir_e dir);

// Turns the counts into rates, if the current interval has lasted ten seconds.
void dpa_compute_msg_rate();

// Also begins a new interval.
void dpa_clear_msg_stats();

std::string dpa_display_msg_stats();

}  // namespace fwd
