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

bool match_switch(config_keys& keys) {
    if (keys.take("console_log")) return dpa_log_console = true;
    for (const auto& [key, setting] : switches) {
        if (!keys.take(key)) continue;
        if (setting == &plane_settings_t::tb_dpa) dpa_input_main.tb_dpa_place = keys.place("agent");
        return plane_settings.*setting = true;
    }
    return false;
}

constexpr u32 min_plu_mib = 6, max_plu_mib = 1030;
constexpr size_t max_hostname = 253;  // the longest name that DNS carries

// A refusal names the key, the value and what the key takes.
template <class Value>
maybe_error not_allowed(std::string_view key, const Value& value, std::string_view allowed) {
    return failure("{} {} is not allowed: {}", key, value, allowed);
}

maybe_error match_debug_key(config_keys& keys, bool& matched) {
    matched = true;
    if (keys.take("table_debug", "[hvy_tid N]")) {
        table_debug_selector selector;
        if (keys.take("hvy_tid", selector.hvy_tid) && selector.hvy_tid >= table_debug_selector::all_tables)
            return not_allowed("table_debug hvy_tid", selector.hvy_tid,
                               fmt::format("give a control-plane table from 0 to {}, or leave hvy_tid out "
                                           "for all of them",
                                           table_debug_selector::all_tables - 1));
        set_dpa_debug_table(true, selector);
        return {};
    }
    for (const debug_area_row& row : debug_areas) {
        if (row.area == debug_area::table || !keys.take(fmt::format("{}_debug", row.name).c_str())) continue;
        set_dpa_debug(row.area, true);
        return {};
    }
    matched = false;
    return {};
}

// A port beyond 65535 would wrap round to another, and a tail of letters would be cut off.
bool is_tcp_port(const std::string& text) {
    u16 port = 0;
    return parse_integer(text, port) && !text.starts_with("0x") && port != 0;
}

maybe_error match_agent_key(config_keys& keys, bool& matched) {
    matched = true;
    if (keys.take("hostname", dpa_input_main.hostname, "HOST")) {
        const std::string& name = dpa_input_main.hostname;
        if (name == "\"\"" || name == "''" || name.size() > max_hostname)
            return not_allowed(
                "hostname", name.size() > max_hostname ? name.substr(0, 20) + "..." : name,
                fmt::format("give the control plane's address or name, of 1 to {} characters", max_hostname));
        return {};
    }
    if (keys.take("port", dpa_input_main.port, "N")) {
        if (!is_tcp_port(dpa_input_main.port))
            return not_allowed("port", dpa_input_main.port, "give a TCP port from 1 to 65535");
        return {};
    }
    if (keys.take("plu", plane_settings.vekfib_mem_pool, "MIB")) {
        const u32 mib = plane_settings.vekfib_mem_pool;
        if (mib < min_plu_mib || mib > max_plu_mib)
            return not_allowed(
                "plu", mib,
                fmt::format("the pool of prefix trees takes {} to {} MiB", min_plu_mib, max_plu_mib));
        return {};
    }
    if (keys.take("virtspeed", plane_settings.virt_speed, "1|10|40|100")) {
        if (const u32 speed = plane_settings.virt_speed;
            speed > 1 && speed != 10 && speed != 40 && speed != 100)
            return not_allowed("virtspeed", speed, "virtspeed must be one of 1,10,40,100");
        return {};
    }
    if (keys.take("subint", dpa_input_main.subint_max) || match_switch(keys)) return {};
    return match_debug_key(keys, matched);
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
    // A key may be given again, and the later value wins, as files written for the platform expect.
    for (config_keys keys(in, config_keys::repeats::later_wins); keys.next();) {
        if (keys.take("hugepage_users", sizing_file, "FILE")) continue;
        bool matched;
        if (auto error = match_agent_key(keys, matched)) return error;
        if (!matched) return keys.unknown();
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
