// The start-up sections "agent" and "heap-validate".
#include <cstdio>
#include <fstream>

#include "dpa/agent.h"
#include "host/memory.h"
#include "host/startup.h"
#include "npu/env.h"
#include "tables/memory.h"
#include "tm/tm.h"

namespace fwd {

namespace {

constexpr std::pair<const char*, bool plane_settings_t::*> switches[] = {
    {"sim", &plane_settings_t::sim},
    {"tb_dpa_msg", &plane_settings_t::tb_dpa},
    {"tb_dpa_test_remove", &plane_settings_t::tb_test_remove_dpa},
    {"tm_enabled", &plane_settings_t::tm_enabled},
    {"lite", &plane_settings_t::lite_mode},
};

bool match_switch(unformat_input_t& in) {
    if (in.match("console_log")) return dpa_log_console = true;
    for (const auto& [key, setting] : switches)
        if (in.match(key)) return plane_settings.*setting = true;
    return false;
}

constexpr u32 min_plu_mib = 6, max_plu_mib = 1030;
constexpr size_t max_hostname = 253;  // the longest name that DNS carries

// A refusal names the key, the value and what the key takes.
template <class Value>
maybe_error not_allowed(std::string_view key, const Value& value, std::string_view allowed) {
    return failure("{} {} is not allowed: {}", key, value, allowed);
}

maybe_error match_debug_key(unformat_input_t& in, bool& matched) {
    matched = true;
    if (in.match("table_debug")) {
        table_debug_selector selector;
        if (in.match("hvy_tid", selector.hvy_tid) && selector.hvy_tid >= table_debug_selector::all_tables)
            return not_allowed("table_debug hvy_tid", selector.hvy_tid,
                               fmt::format("give a control-plane table from 0 to {}, or leave hvy_tid out "
                                           "for all of them",
                                           table_debug_selector::all_tables - 1));
        set_dpa_debug_table(true, selector);
        return {};
    }
    for (const debug_area_row& row : debug_areas) {
        if (!in.match(fmt::format("{}_debug", row.name).c_str())) continue;
        set_dpa_debug(row.area, true);
        return {};
    }
    matched = false;
    return {};
}

maybe_error match_agent_key(unformat_input_t& in, bool& matched) {
    matched = true;
    if (in.match("hostname", dpa_input_main.hostname)) {
        const std::string& name = dpa_input_main.hostname;
        if (name == "\"\"" || name == "''" || name.size() > max_hostname)
            return not_allowed(
                "hostname", name.size() > max_hostname ? name.substr(0, 20) + "..." : name,
                fmt::format("give the control plane's address or name, of 1 to {} characters", max_hostname));
        return {};
    }
    if (in.match("plu", plane_settings.vekfib_mem_pool)) {
        const u32 mib = plane_settings.vekfib_mem_pool;
        if (mib < min_plu_mib || mib > max_plu_mib)
            return not_allowed(
                "plu", mib,
                fmt::format("the pool of prefix trees takes {} to {} MiB", min_plu_mib, max_plu_mib));
        return {};
    }
    if (in.match("port", dpa_input_main.port) || in.match("subint", dpa_input_main.subint_max) ||
        in.match("virtspeed", plane_settings.virt_speed) || match_switch(in))
        return {};
    return match_debug_key(in, matched);
}

// For the platform, which reserves huge pages by it before the real start.
[[noreturn]] void write_sizing_file(const std::string& name) {
    const bool lite = plane_settings.lite_mode;
    std::ofstream file(name);
    file << fmt::format("TM_SIZE {}\nENV_SIZE 0\nSTATS_SIZE {}\nMEMMAP_SIZE {}\n24BIT_SIZE {}\n",
                        tm_max_size(), worker_block_size(lite), get_ucode_mem_size(lite),
                        get_ucode_24bit_reg_size(lite));
    if (!file.flush()) fmt::print("Error opening {} for writing\n", name);
    std::exit(file ? EXIT_SUCCESS : EXIT_FAILURE);
}

maybe_error report_packet_memory() {
    constexpr u64 window_bytes = u64{256} << 30;
    if (auto error = dpdk_start()) return error;
    const u64 start = dpdk_memory_start();
    if (start == 0) return failure("Unable to determine virtual address start");
    fmt::print("Virtual addr start:{:#x} end:{:#x} size:{}\n", start, start + window_bytes, window_bytes);
    return {};
}

maybe_error dpa_config(unformat_input_t& in) {
    std::puts("******** DPA Node starts *********");
    dpa_debug_init();

    std::string sizing_file;
    while (!in.at_end()) {
        if (in.match("hugepage_users", sizing_file)) continue;
        bool matched;
        if (auto error = match_agent_key(in, matched)) return error;
        if (!matched) return in.unknown();
        plane_settings.agent_connect = true;
    }
    if (!sizing_file.empty()) write_sizing_file(sizing_file);
    return report_packet_memory();
}

maybe_error early_heap_validate(unformat_input_t& in) {
    if (in.at_end()) return {};
    if (const std::string_view word = in.word(); word != "on")
        return failure(
            "{} is not allowed: the section takes only the word on; leave the section out for no "
            "validation",
            word);
    std::puts("******** Heap validation on *********");
    heap_set_validation(true);
    return {};
}

const config_section agent_section{"agent", dpa_config};
const config_section heap_section{"heap-validate", early_heap_validate, section_order::early};

}  // namespace

}  // namespace fwd
