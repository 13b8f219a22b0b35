#include "dpa/simulation.h"

#include <memory>

#include "base/files.h"
#include "dpa/ports/interfaces.h"
#include "host/generator.h"
#include "host/parse.h"
#include "wire/ethernet.h"

namespace fwd {

namespace {

constexpr const char* own_packet_file = "dpa_input_packets";

struct recorded_packet {
    u32 port = 0;
    std::vector<u8> bytes;
};

std::string_view first_line(std::string_view text) { return text.substr(0, text.find_first_of("\r\n")); }

// The port is the number that the line begins with; the bytes stand in hexadecimal from `start` on.
maybe_error parse_packet(std::string_view line, size_t start, recorded_packet& packet) {
    std::from_chars(line.data(), line.data() + line.size(), packet.port);
    if (start > line.size() || !dpa_port_interface(packet.port)) return failure("Malformed packet {}", line);

    const std::string_view digits = unformat_input_t(line.substr(start)).rest();
    packet.bytes = strtohex(digits);
    const bool parsed = !packet.bytes.empty() && packet.bytes.size() == digits.size() / 2;
    return parsed ? maybe_error{} : failure("failed to parse packet data");
}

// Serves a request of the agent's own. A refusal leaves the packet without an interface, which shows.
void serve(dpa_handler* handler, const auto& body) {
    handler({.data = bytes_of(body)}, *std::make_unique<dpa_msg_t>());
}

// Makes the interface on which the frame was recorded, with the ingress header that it had there.
void make_receiving_interface(u32 port, baf_hdr_ing_st header, bytes_view frame) {
    constexpr u32 parent_uidb_index = 1;
    const u32 uidb_index = header[baf_f::uidb_index];
    const auto ethernet = zero_extended<ether_hdr>(frame);
    const u16 type = ethernet.type.value();
    const bool tagged = type == ETHERTYPE_VLAN || type == ETHERTYPE_DOT1AD;

    serve(dpa_handle_insert_interface, dpa_insert_interface_t{port, tagged ? parent_uidb_index : uidb_index});
    if (tagged)
        serve(dpa_handle_insert_sub_interface,
              dpa_insert_sub_interface_t{
                  .parent_port_index = port,
                  .uidb_index = uidb_index,
                  .outer_vlan_id = u16(zero_extended<be16>(clipped(frame, sizeof ethernet)).value() & 0xfff),
                  .num_tags = 1,
                  .dot1ad = type == ETHERTYPE_DOT1AD,
                  .exact_match = true});

    mac_addr_t& address = vekinput_main.port_config.find(port)->mac_address;
    address = zero_extended<mac_addr_t>(frame);
    address[0] &= ~1;  // a port's own address is no group's

    header.set(baf_f::l3_offset, 1).set(baf_f::l3_type, bufhdr_l3_type_other_e).set(baf_f::decode, 0);
    vekinput_main.uidb_config.find(port_maps.uidb_index_to_sw_if_index[uidb_index])->baf_hdr = header;
}

// The first line of the test bench's packets: the port, ";", the ingress header and the frame.
maybe_error take_testbench_packet(recorded_packet& packet) {
    const std::string name = plane_settings.testbench.simout + "/media0.packets";
    fmt::print("Using testbench packet file {} instead\n", name);
    const auto text = read_file(name);
    if (!text) return failure("Couldn't open packet file {}", name);

    const std::string_view line = first_line(*text);
    if (auto error = parse_packet(line, std::min(line.find(';'), line.size()) + 1, packet)) return error;
    if (packet.bytes.size() <= sizeof(baf_hdr_ing_st)) return failure("Malformed packet {}", line);

    const auto header = baf_hdr_ing_st::from_bytes(packet.bytes);
    packet.bytes.erase(packet.bytes.begin(), packet.bytes.begin() + sizeof header);
    make_receiving_interface(packet.port, header, packet.bytes);
    return {};
}

maybe_error dpa_init_packets() {
    auto& testbench = plane_settings.testbench;
    fmt::print("Initializing dpa packet stream\n");
    recorded_packet packet;
    if (const auto text = read_file(own_packet_file)) {
        if (text->empty()) return {};
        if (auto error = parse_packet(first_line(*text), 2, packet)) return error;
    } else {
        fmt::print("Couldn't open dpa packet file {}\n", own_packet_file);
        if (!testbench.active) return {};
        if (auto error = take_testbench_packet(packet)) return error;
    }

    if (testbench.active) {
        pg_stream_del_all();
        testbench.pkt_baf = false;
    }
    return pg_stream_add({.name = "dpastream_0",
                          .node = "ethernet-input",
                          .packet = std::move(packet.bytes),
                          .sw_if_index = dpa_port_interface(packet.port)->sw_if_index,
                          .limit = std::max(testbench.perf, 1u)});
}

}  // namespace

maybe_error dpa_init_simulated_ports() {
    const u32 count = plane_settings.testbench.active ? 43 : 4;
    log_info("Creating {} simulated ethernet ports\n", count);
    for (u32 i = 0; i < count; ++i) {
        vnet_hw_interface_t& port = vnet_create_loopback_interface();
        port.max_rate_bits_per_sec = 10'000'000'000;
        // Up from birth: the control plane learns it from the port attributes, as no change of link is
        // reported before it has asked for those.
        port.flags = HW_INTERFACE_LINK_UP;
    }
    return dpa_init_packets();
}

}  // namespace fwd
