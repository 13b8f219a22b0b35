/*
 * Times steps into one global table indexed by profile id. dpa_profile_init() comes first, since
 * it gives the entries the names that settings are matched by and sizes their histograms. Start
 * then notes the clock, and stop adds the elapsed time to the entry's results. Only settings are
 * written to the file, not results.
 */
#include "base/profile.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "base/clock.h"
#include "base/files.h"
#include "base/log.h"

namespace fwd {

std::array<dpa_profile_t, dpa_profile_id_count> profile_data;

void dpa_profile_init(std::span<const std::string_view> message_names) {
    const auto reset = [](size_t id, std::string_view name) {
        profile_data[id] = {.name = fmt::format("DPA_PROFILE_ID_{}", name)};
        clear_profile_data(profile_data[id]);
    };
    for (size_t type = 0; type < message_names.size(); ++type) reset(type, message_names[type]);
#define X(step) reset(DPA_PROFILE_ID_##step, #step);
    DPA_PROFILED_STEPS(X)
#undef X
    load_profile_data();
}

void clear_profile_data(dpa_profile_t& profile) {
    profile.total_usec = profile.count = profile.max = profile.start = 0;
    profile.histogram.assign(profile.interval_num, 0);
}

bool load_profile_data() {
    std::ifstream file(rooted_path(dpa_profile_path));
    if (!file) return false;
    for (std::string line; std::getline(file, line);) {
        dpa_profile_t read;
        u32 enabled;
        // The two header lines that save_profile_data() writes are skipped here: "#" is read as
        // the name, and the word after it is not a number.
        if (!(std::istringstream(line) >> read.name >> enabled >> read.interval_num >> read.interval_time >>
              read.log_time))
            continue;
        // dpa_profile_stop() divides by interval_time and indexes up to interval_num - 1, so
        // neither may be 0.
        if (read.interval_time == 0 || read.interval_num == 0 || read.interval_num > read.max_interval_num)
            continue;
        read.enabled = enabled;
        // The whole entry is replaced below, so loading also drops its results and any open
        // interval.
        clear_profile_data(read);
        for (dpa_profile_t& profile : profile_data)
            if (profile.name == read.name) profile = read;
    }
    return true;
}

bool save_profile_data() {
    std::ofstream file(rooted_path_for_writing(dpa_profile_path));
    file << "# Profiling data (all times in usec)\n"
            "# <profile_id> <enabled> <interval_num> <interval_time> <log_time>\n";
    for (const dpa_profile_t& p : profile_data)
        file << fmt::format("{} {:d} {} {} {}\n", p.name, p.enabled, p.interval_num, p.interval_time,
                            p.log_time);
    // Flushing first brings out errors of buffered writes; a file that failed to open gives false
    // too.
    return bool(file.flush());
}

void dpa_profile_start(dpa_profile_id_e id) {
    if (profile_data[id].enabled) profile_data[id].start = clock_usec();
}

void dpa_profile_stop(dpa_profile_id_e id) {
    dpa_profile_t& profile = profile_data[id];
    // A start of 0 means that no interval is open, as when the id was enabled between start and
    // stop.
    if (!profile.enabled || profile.start == 0) return;

    const u64 elapsed = clock_usec() - std::exchange(profile.start, 0);
    ++profile.count;
    profile.total_usec += elapsed;
    profile.max = std::max(profile.max, elapsed);
    // With 20 buckets of 20 usec, 50 usec falls in bucket 2, and 1000 usec would be bucket 50 but
    // is held to 19.
    ++profile.histogram[std::min<u64>(elapsed / profile.interval_time, profile.interval_num - 1)];
    if (profile.log_time != 0 && elapsed > profile.log_time)
        dpa_log("DPA_PROF: ", "{} time: {} usec\n", profile.name, elapsed);
}

void dpa_profile_stop_start(dpa_profile_id_e id) {
    dpa_profile_stop(id);
    dpa_profile_start(id);
}

}  // namespace fwd
