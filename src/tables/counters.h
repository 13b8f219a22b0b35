// The static counters: one packet count for each drop, punt, inject and debug event.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "base/types.h"

namespace fwd {

enum class counter : u16 {
#define DEBUG(number, name, text) name = number,
#define DROP DEBUG
#define INJECT DEBUG
#include "tables/counters.def"
#undef DEBUG
#undef DROP
#undef INJECT
};

inline constexpr u32 num_static_counters = 10240;

// Each punt reason has a counter for each of these, after the last drop counter.
enum class punt_event : u8 { punted, policed, queue_full };
inline constexpr u32 punt_events = u32(punt_event::queue_full) + 1;
inline constexpr u32 first_punt_counter = u32(counter::untrusted_l2_ingress_packet) + 1;

constexpr counter punt_counter(u32 reason, punt_event event = punt_event::punted) {
    return counter(first_punt_counter + punt_events * reason + u32(event));
}

enum hvx_static_stats_type_e : u8 {
    STATS_STATIC_DEBUG,
    STATS_STATIC_DROP,
    STATS_STATIC_PUNT,
    STATS_STATIC_INJECT,
    NUM_STATIC_STATS_TYPES,
};

struct hvx_static_stats_t {
    counter index;
    std::string string;
    hvx_static_stats_type_e type;
};

// Every counter that has a name, in ascending order.
const std::vector<hvx_static_stats_t>& hvx_static_stats_data();

// Their names by number, up to the last that has one; a number without a name has an empty one.
std::span<const std::string> counter_names();
// By number as counter_names: 1 for a punt's counter, 0 for any other.
std::span<const u8> counter_is_punt();

}  // namespace fwd
