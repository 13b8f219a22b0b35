// "show dpa profile" and "test dpa profile".
#include <algorithm>

#include "base/profile.h"
#include "host/cli.h"

namespace fwd {

namespace {

void show_results(const dpa_profile_t& p, cli_output& out) {
    out.line("{}\n    interval_time={} usec    interval_num={}    log_time={} usec", p.name, p.interval_time,
             p.interval_num, p.log_time);
    // The average is a whole number, rounded down. A profile without samples shows 0 instead of
    // dividing by zero.
    out.line("    count={}   total_usec={}   average={}   max={}", p.count, p.total_usec,
             p.count ? p.total_usec / p.count : 0, p.max);
    if (p.count == 0) return;
    // The last bucket has no upper end. With an interval_time of 10 and an interval_num of 4 the
    // lines read 0 - 10, 10 - 20, 20 - 30 and 30 +. An empty bucket keeps its line but shows no
    // number.
    for (u32 bucket = 0; bucket < p.interval_num; ++bucket) {
        const u64 from = bucket * p.interval_time;
        if (bucket + 1 < p.interval_num)
            out.print("  {:8} - {:8} usec : ", from, from + p.interval_time);
        else
            out.print("  {:8} +          usec : ", from);
        if (p.histogram[bucket] != 0) out.print("{}", p.histogram[bucket]);
        out.print("\n");
    }
}

maybe_error dpa_profile_show(unformat_input_t&, cli_output& out) {
    out.print("\n");
    for (const dpa_profile_t& profile : profile_data) {
        if (profile.enabled)
            show_results(profile, out);
        else
            out.line("{} disabled", profile.name);
    }
    out.print("\n");
    return {};
}

// Does what the line says, and adds the last line of the answer; a failure is refused with it instead.
maybe_error change_settings(unformat_input_t& in, cli_output& out) {
    // "load" names no target, so this default makes it clear every profile.
    std::string target = "all";
    u64 number = 0;
    const auto for_targets = [&](auto change) {
        for (dpa_profile_t& profile : profile_data)
            if (target == "all" || target == profile.name) change(profile);
    };
    // Samples already sorted into buckets would be read wrongly under another width or number of
    // buckets, so a change of setting also discards them. log_time does not sort samples, and is
    // set without this.
    const auto restart_with = [&](auto dpa_profile_t::*setting, auto value) {
        for_targets([&](dpa_profile_t& profile) { profile.*setting = value; });
        for_targets(clear_profile_data);
    };
    const auto report = [&](std::string_view what) {
        for_targets([&](const dpa_profile_t& profile) { out.line("{} {}", profile.name, what); });
    };
    const auto done = [&](std::string_view last) {
        out.line("{}", last);
        return maybe_error{};
    };

    // A setting is taken only with nothing after it, and for targets that are there.
    const auto whole = [&](auto&&... items) {
        // The form is first tried on a copy, so that a mismatch leaves `in` unread for the next
        // form. Only a form that fits to the end of the line is then read from `in` itself.
        unformat_input_t line = in;
        return line.match(items...) && line.at_end() && in.match(items...);
    };
    // for_targets does nothing for a name that it does not find, so without this check a misspelt
    // name would be reported as done.
    const auto unknown_target = [&]() -> maybe_error {
        if (target == "all" ||
            std::ranges::find(profile_data, target, &dpa_profile_t::name) != profile_data.end())
            return {};
        return failure("Error: no profile is named {}; show dpa profile lists them.", target);
    };

    if (whole("clear", target)) {
        if (auto error = unknown_target()) return error;
        for_targets(clear_profile_data);
        return done("Profile data cleared.");
    }
    if (whole("interval_time", number, target)) {
        if (auto error = unknown_target()) return error;
        if (number == 0) return failure("Error: interval_time must not be 0.");
        restart_with(&dpa_profile_t::interval_time, number);
        return done("Interval time set.");
    }
    if (whole("interval_num", number, target)) {
        if (auto error = unknown_target()) return error;
        // show_results reads the histogram up to this number, so it may not pass the maximum, and
        // 0 would leave no bucket at all.
        if (number == 0 || number > dpa_profile_t::max_interval_num)
            return failure("Error: interval_num must be 1 to {}.", dpa_profile_t::max_interval_num);
        restart_with(&dpa_profile_t::interval_num, number);
        return done("Interval number set.");
    }
    // `enable` is both the test and the value to store: it is false when the second form matches.
    // Enabling a profile that is enabled already still clears its data.
    if (const bool enable = whole("enable", target); enable || whole("disable", target)) {
        if (auto error = unknown_target()) return error;
        restart_with(&dpa_profile_t::enabled, enable);
        report(enable ? "enabled" : "disabled");
        return done(enable ? "Enable done." : "Disable done.");
    }
    if (whole("log_time", number, target)) {
        if (auto error = unknown_target()) return error;
        for_targets([&](dpa_profile_t& profile) { profile.log_time = number; });
        report("logging set");
        return done("Log done.");
    }
    if (whole("save")) {
        if (!save_profile_data()) return failure("Error: unable to open file");
        return done(fmt::format("Profile data saved to {}", dpa_profile_path));
    }
    if (whole("load")) {
        // Clearing comes before the file is opened, so a load that fails has discarded the data in
        // memory as well.
        for_targets(clear_profile_data);
        if (!load_profile_data()) return failure("Error: unable to open file ({})", dpa_profile_path);
        return done("Profile data loaded.");
    }
    // A known word with its target missing, or with something after it, ends here too.
    return failure("Error: profile command not matched.");
}

maybe_error dpa_profile_set(unformat_input_t& in, cli_output& out) {
    // The answer is collected apart, so that a refused command prints its error and none of the
    // lines gathered before it.
    cli_output answer;
    if (const auto error = change_settings(in, answer)) return error;
    if (const auto error = in.expect_end()) return error;
    out.print("\n{}", answer.text);
    return {};
}

const cli_command commands[] = {
    {"show dpa profile", "show dpa profile", dpa_profile_show},
    {"test dpa profile",
     "test dpa profile <clear|enable|disable|interval_time N|interval_num N|log_time N> <profile|all> | save "
     "| load",
     dpa_profile_set},
};

}  // namespace

}  // namespace fwd
