// The commands that show the optics cache, read the modules by hand and simulate them.
#include <cerrno>

#include "base/clock.h"
#include "base/text.h"
#include "dpa/ports/optics.h"
#include "host/cli.h"

namespace fwd {
namespace {

// Full SFF-8472 contents of 512 bytes make 32 rows, labelled 0x000 to 0x1f0.
void show_contents(u32 port, const sfp_st& sfp, cli_output& out) {
    constexpr u32 row = 16;
    out.line("port {}  sff type {}  {} bytes of SFP data:", port, sfp.sff_type, sfp.eeprom_len);
    for (u32 offset = 0; offset < sfp.eeprom_len; offset += row)
        out.line("0x{:03x}: {}", offset, hex_text(bytes_view(sfp.eeprom_contents).subspan(offset, row), " "));
}

// Prints what the cache holds and does not touch a module, so a change since the last poll is not
// seen here.
maybe_error dpa_show_sfp(unformat_input_t&, cli_output& out) {
    for (u32 port = 0; port < dpa_port_count(); ++port) {
        switch (sfp_cache[port].state) {
        case dpa_sfp_init: out.line("port {}  SFP state init", port); break;
        case dpa_sfp_unknown: out.line("port {}  SFP state unknown", port); break;
        case dpa_sfp_not_present: out.line("port {}  SFP not present", port); break;
        case dpa_sfp_present: out.line("port {}  SFP present, but no eeprom data available", port); break;
        case dpa_sfp_contents_valid: show_contents(port, sfp_cache[port], out); break;
        }
    }
    return {};
}

// Runs the call once and passes its result through. The microseconds assume 2500 ticks each, so
// 5,000,000 ticks print as 2000 usec and fewer than 2500 as 0; at another clock rate only the tick
// count is exact.
int timed(cli_output& out, auto module_call) {
    constexpr u64 nominal_ticks_per_usec = 2500;
    const u64 start = clock_ticks();
    const int result = module_call();
    const u64 ticks = clock_ticks() - start;
    out.line("SFP read took {} ticks ({} usec) ", ticks, ticks / nominal_ticks_per_usec);
    return result;
}

// Unlike the processes, this reads a module in one call, and holds up the main loop for it.
void read_whole_module(u32 port, int device, cli_output& out) {
    sfp_st& sfp = sfp_cache[port];
    module_info info;
    const int result = timed(out, [&] { return dpa_dpdk_get_module_info(port, info); });
    // Success counts only as present for now, because the information call says nothing about
    // whether the contents can be read.
    sfp.state = result == 0 ? dpa_sfp_present : result == -EINVAL ? dpa_sfp_not_present : dpa_sfp_unknown;
    // Cleared first, so that the error returns below leave no old contents on show.
    sfp.eeprom_len = 0;
    switch (result) {
    case 0: break;
    case -EINVAL: return out.line("port {} has no SFP installed", device);
    case -ENODEV: return out.line("port {} is not an i40e device", device);
    case -EIO: return out.line("port {} I/O error", device);
    default: return out.line("port {}, dpdk_i40e_get_module_info returns {}", device, result);
    }

    sfp.sff_type = info.type;
    // A module larger than the cache stays present without contents; nothing is read, as the copy
    // would not fit.
    if (info.eeprom_len > sfp.eeprom_contents.size()) return;
    sfp.eeprom_len = info.eeprom_len;
    const bytes_span contents = bytes_span(sfp.eeprom_contents).first(sfp.eeprom_len);
    if (const int error = timed(out, [&] { return dpa_dpdk_get_module_eeprom(port, 0, contents); }))
        return out.line("port {}, dpdk_i40e_get_module_eeprom returns {}", device, error);
    // Set only after the whole read has succeeded, since this state is what makes dpa_show_sfp
    // print the bytes.
    sfp.state = dpa_sfp_contents_valid;
    out.line("port {}, eeprom read successfully", device);
}

// The cache is indexed by port, while the messages show the device instance, so the two numbers
// may differ. Ports without a host interface are skipped.
maybe_error test_dpa_sfp_read(unformat_input_t&, cli_output& out) {
    for (u32 port = 0; port < dpa_port_count(); ++port)
        if (const auto* hw = dpa_port_interface(port)) read_whole_module(port, int(hw->dev_instance), out);
    return {};
}

// Ports are collected first and the requests posted only once the whole line has parsed, so a bad
// word starts no read at all. A fourth port is left for expect_end to refuse, and an empty line is
// an error.
maybe_error test_dpa_sfp_req(unformat_input_t& in, cli_output&) {
    constexpr int max_requests = 3;
    u32 ports[max_requests];
    int requests = 0;
    while (requests < max_requests && !in.at_end()) {
        if (!in.match(unformat_dpa_port{ports[requests]})) return dpa_no_such_port(in);
        ++requests;
    }
    if (!requests) return in.unknown();
    if (const auto error = in.expect_end()) return error;
    // The reads happen later in the read process, and the answers go to the control plane with tag
    // 0, not to this command's output.
    for (int n = 0; n < requests; ++n) post_dpa_sfp_read_request(ports[n], 0);
    return {};
}

// Words that match no state, or that have something after them, change nothing.
maybe_error test_dpa_sfp_state(unformat_input_t& in, cli_output&) {
    constexpr std::pair<const char*, dpa_sfp_state_t> states[] = {{"default", dpa_sfp_init},
                                                                  {"unknown", dpa_sfp_unknown},
                                                                  {"not present", dpa_sfp_not_present},
                                                                  {"present", dpa_sfp_present}};
    for (const auto& [words, state] : states) {
        if (!in.match(words)) continue;
        if (const auto error = in.expect_end()) return error;
        // Applies to every cache entry, not to one port. Only the answers to later module calls
        // change: the cached states stay until something reads the modules again. "default" stores
        // dpa_sfp_init, which hands the calls back to the host.
        for (sfp_st& sfp : sfp_cache) sfp.debug_override_state = state;
        return {};
    }
    return in.unknown();
}

const cli_command commands[] = {
    {"show dpa sfp", "show dpa sfp", dpa_show_sfp},
    {"test dpa sfp read", "test dpa sfp read", test_dpa_sfp_read},
    {"test dpa sfp req", "test dpa sfp req <port_index>", test_dpa_sfp_req},
    {"test dpa sfp state", "test dpa sfp state default|unknown|not present|present", test_dpa_sfp_state},
};

}  // namespace
}  // namespace fwd
