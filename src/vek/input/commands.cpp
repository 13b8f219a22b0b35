/*
 * Prints the tables that classification reads, as they stand when the command runs, and changes
 * none of them. Each handler first parses its arguments and refuses trailing input, then writes
 * rows to the output it is given, so a malformed command prints no partial table. The command
 * array ties the handlers to their command lines.
 */
#include "vek/input/commands.h"

#include "base/text.h"
#include "host/device.h"
#include "vek/input/pipelines.h"
#include "vek/tm/instances.h"

namespace fwd {

namespace {

maybe_error show_dpa_baf(unformat_input_t& in, cli_output& out) {
    if (const auto error = in.expect_end()) return error;
    for (const auto rows : pipeline_rows::all)
        for (const pipeline_row& row : rows)
            out.print("{}\n    value: {:016x}\n    mask : {:016x}\n", row.title, row.bits.value,
                      row.bits.mask);
    return {};
}

maybe_error show_dpa_uidb_config(unformat_input_t& in, cli_output& out) {
    // Signed, so that a negative start or count is seen and refused below instead of wrapping to a
    // large index.
    i32 first = 0, count = 0;
    if (!in.match(first, count)) return failure("must specify starting sw_if_index and count");
    if (const auto error = in.expect_end()) return error;
    if (count <= 0) return failure("count must be positive");
    // Widened before the addition: a start of 2147483647 with a count of 2 gives 2147483648, which
    // an i32 cannot hold. A start of 4 with a count of 3 ends at 6, inclusive.
    const i64 last = i64{first} + count - 1;
    const u32 known = port_maps.sw_if_index_to_uidb_index.size();
    if (first < 0 || last >= known)
        return failure("index {} is out of range, number of uidbs is {}\n", first < 0 ? first : last, known);

    out.line("sw_if_index  uidb_index  v4_vrf  v6_vrf  v4_rpf  v6_rpf  parent  baf_header");
    for (u32 index = first; index <= last; ++index) {
        const uidb_config_t& record = vekinput_main.uidb_config[index];
        // Reads the 16 header bytes as four big-endian words, so the hex digits appear in byte
        // order. This is the record's template, before header_template() merges in the port's
        // bits.
        const auto word = [&](int n) { return load_be<u32>(&record.baf_hdr.bytes[4 * n]); };
        out.line("{:10}  {:11}  {:6}  {:6}  {:6}  {:6} {:6}  {:08x} {:08x} {:08x} {:08x}", index,
                 port_maps.sw_if_index_to_uidb_index[index], record.v4_vrf, record.v6_vrf,
                 record.v4_rpf_enable, record.v6_rpf_enable, record.parent_uidb, word(0), word(1), word(2),
                 word(3));
    }
    return {};
}

// show_dpa_port_config is defined further down, outside the unnamed namespace, because the header
// declares it for other callers; that declaration is what lets it be named here.
const cli_command commands[] = {
    {"show dpa baf", "show dpa baf   show compressed baf header values and masks", show_dpa_baf},
    {"show dpa port-config", "show contents of dpa port_config table", show_dpa_port_config},
    {"show dpa uidb-config",
     "show dpa uidb-config <sw_if_index> <count>   show dpa uidb_config table entries", show_dpa_uidb_config},
};

}  // namespace

maybe_error show_dpa_port_config(unformat_input_t& in, cli_output& out) {
    u32 port = 0;
    const bool one = in.match(port);
    if (const auto error = in.expect_end()) return error;
    if (one) {
        // Guards both table reads: a number at or past num_ports prints nothing and still
        // succeeds.
        if (port < port_maps.num_ports)
            out.line("  HW if index: {} Port index: {} Port Bits: 0x{:08x}",
                     port_maps.port_index_to_hw_if_index[port], port,
                     vekinput_main.port_config[port].portbits);
        return {};
    }
    out.line("Port_index  TM  NUMA  Mac address        Secondary mac      Port_bits   HW_if_index  VPP Name");
    for (port = 0; port < port_maps.num_ports; ++port) {
        const port_config_t& config = vekinput_main.port_config[port];
        const u32 hw_if_index = port_maps.port_index_to_hw_if_index[port];
        // May be null, in which case the row is kept and its name left blank.
        const vnet_hw_interface_t* const hardware = vnet_get_hw_interface(hw_if_index);
        out.line("{:2}          {:2}   {:2}   {}  {}  0x{:08x}  {:2}           {:32}", port,
                 vek_tm_main.port_index_to_tm_index[port], dpdk_get_cpu_socket(hw_if_index),
                 mac_text(config.mac_address), mac_text(config.secondary_mac_address), config.portbits,
                 hw_if_index, hardware ? hardware->name : "");
    }
    return {};
}

}  // namespace fwd
