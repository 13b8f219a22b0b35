#include "tables/counters.h"

#include "tables/punt_reasons.h"

namespace fwd {

namespace {

struct named_counter {
    counter index;
    const char* text;
    hvx_static_stats_type_e type;
};

constexpr named_counter named_counters[] = {
#define DEBUG(number, name, text) {counter::name, text, STATS_STATIC_DEBUG},
#define DROP(number, name, text) {counter::name, text, STATS_STATIC_DROP},
#define INJECT(number, name, text) {counter::name, text, STATS_STATIC_INJECT},
#include "tables/counters.def"
};

std::vector<hvx_static_stats_t> list_counters() {
    std::vector<hvx_static_stats_t> rows;
    for (const named_counter& row : named_counters) rows.push_back({row.index, row.text, row.type});
    for (u32 reason = 0; reason < MAX_PUNT_REASON; ++reason) {
        const std::string name(punt_reasons[reason].display_name);
        rows.push_back({punt_counter(reason), name, STATS_STATIC_PUNT});
        rows.push_back(
            {punt_counter(reason, punt_event::policed), "Punt policer: " + name, STATS_STATIC_DROP});
        rows.push_back(
            {punt_counter(reason, punt_event::queue_full), "Punt queue: " + name, STATS_STATIC_DROP});
    }
    return rows;
}

}  // namespace

const std::vector<hvx_static_stats_t>& hvx_static_stats_data() {
    static const std::vector<hvx_static_stats_t> rows = list_counters();
    return rows;
}

std::span<const std::string> counter_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> by_number(u32(hvx_static_stats_data().back().index) + 1);
        for (const hvx_static_stats_t& row : hvx_static_stats_data()) by_number[u32(row.index)] = row.string;
        return by_number;
    }();
    return names;
}

std::span<const u8> counter_is_punt() {
    static const std::vector<u8> punts = [] {
        std::vector<u8> by_number(counter_names().size());
        for (const hvx_static_stats_t& row : hvx_static_stats_data())
            by_number[u32(row.index)] = row.type == STATS_STATIC_PUNT;
        return by_number;
    }();
    return punts;
}

}  // namespace fwd
