#include "dpa/trace.h"

#include <utility>

#include "dpa/message_table.h"
#include "protocol/qos.h"
#include "tables/catalogue.h"
#include "tables/mapping.h"
#include "tables/policer/records.h"

namespace fwd {

namespace {

constexpr size_t line_bytes = 4096;
constexpr size_t result_bytes_shown = 400;
constexpr size_t packet_bytes_shown = 64;

std::string_view name_of(u32 value, std::span<const std::string_view> names, std::string_view otherwise) {
    return value < names.size() ? names[value] : otherwise;
}

std::string_view tree_name(u32 tree_id) { return name_of(tree_id, logical_tree_name, "INVALID TREE ID"); }

std::string_view test_name(u32 type) {
    static constexpr std::string_view names[] = {"unknown test", "Enable", "Heartbeat control",
                                                 "Block DPA input"};
    return name_of(type, names, "unknown test type");
}

void hex_in_eights(bounded_text& line, bytes_view bytes) {
    for (size_t at = 0; at < bytes.size(); at += 8)
        line.print("{}{}", hex_text(clipped(bytes, at, 8)), at + 8 <= bytes.size() ? " " : "");
}

// The start of the line of a direct-table write. False if there is no more to say.
bool direct_table_names(bounded_text& line, u32 table_id, u32 entry_index) {
    if (table_id >= HVY_TID_MAX) {
        line.print("table_id: {} (INVALID TABLE ID\n)", table_id);
        return false;
    }
    line.print("table_id: {} ({}) ", table_id, logical_table_name(table_id));
    if (mappings_of(table_id).empty()) {
        line.append("Invalid dpa mapping info\n");
        return false;
    }
    line.append("physical table ids: (");
    std::string_view separator;
    for (const auto& mapping : mappings_of(table_id))
        if (const table_row& table = table_of(mapping.attr_info.str_id); table.struct_type == TABLE)
            line.print("{}{}", std::exchange(separator, ", "), table.name);
    line.print(") index: {}", entry_index);
    return true;
}

void logical_result(bounded_text& line, const dpa_msg_view& msg) {
    const u32 length = msg.body<dpa_insert_direct_table_entry_t>().result_len;
    const bytes_view result = clipped(msg.after<dpa_insert_direct_table_entry_t>(), 0, length);
    line.print(" result_length: {} result_data: {}", length,
               hex_text(clipped(result, 0, result_bytes_shown)));
}

// Calls `show` for as many of `count` records behind the fixed fields as the body holds.
template <class Body, class Item>
void each_item(const dpa_msg_view& msg, u32 count, auto show) {
    for (u32 i = 0; i < count; ++i) {
        const auto item = msg.item<Body, Item>(i);
        if (!item) break;
        show(i, *item);
    }
}

void qos_key(bounded_text& line, bytes_view bytes) {
    const auto key = zero_extended<dpa_qos_police_queue_key_t>(bytes);
    line.print("Key uidb:{:#x} dir:{} ", u32{key.uidb_index}, u32{key.dir});
}

void qos_node(bounded_text& line, u32 number, const log_tm_node_cfg_t& node) {
    const auto shaper = fmt::format("Max BW: {} kbps Burst: {} bytes", u64{node.max_bw.bw_kbps},
                                    u32{node.max_bw.bw_burst_bytes});
    line.print("TM node {}: [TM inst: {} ", number, u32{node.tm_instance_id});
    if (node.tm_level == TM_LEVEL_VPORT)
        line.print("Vport {} {}] ", node.tm_node_id, shaper);
    else if (node.tm_level == TM_LEVEL_SUBPORT)
        line.print("Subport {} (parent vPort {}) {} excess_ratio: {}] ", node.tm_node_id,
                   node.parent_tm_node_id, shaper, node.excess_ratio);
    else
        line.print("Queue {} (parent Subport {}){} wred {} queue_limit: {} excess_ratio: {}] ",
                   node.tm_node_id, node.parent_tm_node_id, node.priority_level ? " priority" : "",
                   node.wred_enabled ? "enabled" : "disabled", node.queue_limit, node.excess_ratio);
}

void qos_default_queue(bounded_text& line, bytes_view key, bytes_view result) {
    using body = dpa_qos_default_queue_result_t;
    const dpa_msg_view config{.data = result};
    if (!key.empty()) qos_key(line, key);
    line.print("Default Nodes: {} ", config.body<body>().num_nodes);
    each_item<body, log_tm_node_cfg_t>(config, 4, [&](u32 i, const auto& node) { qos_node(line, i, node); });
}

void qos_policy(bounded_text& line, bytes_view key, bytes_view result) {
    using body = dpa_qos_police_queue_result_t;
    const dpa_msg_view config{.data = result};
    const auto policy = config.body<body>();
    qos_key(line, key);
    line.print("Policy lvls:{} classes:{} size:{} ", policy.max_queue_levels, u32{policy.num_classes},
               u32{policy.size_of_class_config});
    each_item<body, dpa_qos_class_config_t>(config, policy.num_classes, [&](u32 i, const auto& one) {
        const auto policer = zero_extended<log_qos_pol_cfg_params_st>(one.police_params.pol_cfg_params);
        if (one.police_params.police_cfg_valid)
            line.print("Policer rate type:{} rfc:{} ", u32(policer.rate_type), u32(policer.rfc));
        if (const log_tm_node_cfg_t node = one.tm_node_params; node.tm_node_cfg_valid)
            qos_node(line, i, node);
    });
}

}  // namespace

std::string_view logical_table_name(u32 table_id) {
    return table_id < HVY_TID_MAX ? hvy_tid_name(table_id) : "INVALID TABLE ID";
}

void dpa_log_message(const dpa_msg_view& msg, dpa_msg_dir_e dir, std::string_view prefix) {
    const debug_area area = msg.type == DPA_INJECT ? debug_area::inject
                            : msg.type == DPA_PUNT ? debug_area::punt
                                                   : debug_area::msg;
    if (!debug_on(area)) return;

    char buffer[line_bytes];
    bounded_text line(buffer);
    line.print("{}_MSG: type: {:<20} tag: 0x{:08x} len: {} ", direction_name(dir),
               name_of(msg.type, msg_type_str, "Out of Range"), msg.tag, msg.data.size());
    if (msg.type > DPA_MAX_MSG) line.append("ERROR: message type out of range");
    if (dpa_tracer* const trace = dpa_message_info(msg.type).trace) trace(line, msg);
    log_debug(area, "{}{}{}", prefix, line.view(), line.view().ends_with('\n') ? "" : "\n");
}

// ---- The connection itself

void trace_region_request(bounded_text& line, const dpa_msg_view& msg) {
    line.print("region_id: {}", msg.body<dpa_req_region_adjustment_t>().region_id);
}

void trace_region_adjustment(bounded_text& line, const dpa_msg_view& msg) {
    line.print("adjustment: {}", msg.body<dpa_res_region_adjustment_t>().adjustment);
}

void trace_capability(bounded_text& line, const dpa_msg_view& msg) {
    line.print("max_subintfs: {}", msg.body<dpa_res_capability_t>().max_subintfs);
}

void trace_test(bounded_text& line, const dpa_msg_view& msg) {
    const auto m = msg.body<dpa_req_test_msg_t>();
    line.print("test: {:#x}, type {} ({}),", m.magic, u32(m.type), test_name(m.type));
    switch (m.type) {
    case DPA_TEST_ENABLE: return line.print("enable = {}", m.is_enable() ? "TRUE" : "FALSE");
    case DPA_TEST_HB_CONTROL: return line.print("{} responding to heartbeats", m.stop() ? "STOP" : "START");
    case DPA_TEST_BLOCK_DPA_INPUT:
        return m.duration_us() ? line.print("block input for {}us", m.duration_us())
                               : line.append("block forever");
    default: return line.append("[info cannot be gleaned]");
    }
}

void trace_test_outcome(bounded_text& line, const dpa_msg_view& msg) {
    static constexpr std::string_view outcomes[] = {"Unknown Outcome",   "Success",
                                                    "Bad Magic Number",  "Unrecognized Test Type",
                                                    "Tests Not Enabled", "Communication Error"};
    const auto m = msg.body<dpa_res_test_msg_t>();
    line.print("test: type {} ({}) outcome {} ({})", u32(m.type), test_name(m.type), u32(m.outcome),
               name_of(m.outcome, outcomes, "unknown test outcome"));
}

void trace_error(bounded_text& line, const dpa_msg_view& msg) {
    const auto m = msg.body<dpa_error_t>();
    line.print("error_type: {} num_args: {}", u32(m.error_type), m.num_args);
}

// ---- Tables

void trace_direct_insert(bounded_text& line, const dpa_msg_view& msg) {
    const auto m = msg.body<dpa_insert_direct_table_entry_t>();
    if (direct_table_names(line, m.table_id, m.entry_index)) logical_result(line, msg);
}

void trace_direct_remove(bounded_text& line, const dpa_msg_view& msg) {
    const auto m = msg.body<dpa_remove_direct_table_entry_t>();
    direct_table_names(line, m.table_id, m.entry_index);
}

void trace_get_entry(bounded_text& line, const dpa_msg_view& msg) {
    const auto m = msg.body<dpa_req_get_table_entry_msg_t>();
    line.print("table_id: {} ({}) index {}", m.table_id, logical_table_name(m.table_id), m.entry_index);
}

void trace_entry(bounded_text& line, const dpa_msg_view& msg) {
    trace_get_entry(line, msg);
    logical_result(line, msg);
}

void trace_keyed_entry(bounded_text& line, const dpa_msg_view& msg) {
    const auto m = msg.body<dpa_variable_sized_entry_t>();
    line.print("table_id: {} ({}) key_len: {} result_len: {} ", m.table_id, logical_table_name(m.table_id),
               m.key_len, m.result_len);
    if (m.table_id == HVY_TID_QOS_DEFAULT_QUEUE_CONFIG) qos_default_queue(line, m.key(msg), m.result(msg));
    if (m.table_id == HVY_TID_QOS_POLICE_QUEUE_CONFIG) qos_policy(line, m.key(msg), m.result(msg));
}

void trace_display_request(bounded_text& line, const dpa_msg_view& msg) {
    const auto m = msg.body<dpa_req_hw_disp_entry_msg_t>();
    line.print("table_id: {} ({}) key_len: {} key: ", m.table_id, logical_table_name(m.table_id), m.key_len);
    hex_in_eights(line, clipped(msg.data, sizeof m, m.key_len));
}

void trace_display(bounded_text& line, const dpa_msg_view& msg) {
    line.print("size: {}", msg.body<dpa_res_hw_disp_entry_msg_t>().size);
}

void trace_oor_status(bounded_text& line, const dpa_msg_view& msg) {
    line.print("num oor_status {}", msg.body<dpa_oor_status_notification_t>().num_status);
}

void trace_tree_insert(bounded_text& line, const dpa_msg_view& msg) {
    const auto m = msg.body<dpa_insert_tree_entry_t>();
    line.print("tree_id: {} ({}) vrf_id: {} key_len: {} mask_len: {} leaf_index: {} key: {}", m.tree_id,
               tree_name(m.tree_id), m.vrf_id, m.key_len, m.mask_len, m.leaf_index,
               hex_text(clipped(msg.data, sizeof m, m.key_len)));
}

void trace_tree_remove(bounded_text& line, const dpa_msg_view& msg) {
    const auto m = msg.body<dpa_remove_tree_entry_t>();
    line.print("tree_id: {} ({}) vrf_id: {} key_len: {} mask_len: {} key: {}", m.tree_id,
               tree_name(m.tree_id), m.vrf_id, m.key_len, m.mask_len,
               hex_text(clipped(msg.data, sizeof m, m.key_len)));
}

void trace_del_all(bounded_text& line, const dpa_msg_view& msg) {
    const u32 table_id = msg.body<dpa_req_del_all_table_entry>().table_id;
    line.print("table_id: {} ({})", table_id, logical_table_name(table_id));
}

void trace_tcam_attributes(bounded_text& line, const dpa_msg_view& msg) {
    const u32 count = msg.body<dpa_res_tcam_attributes_t>().num_logical_tcams;
    line.print("num_logical_tcams: {}\n", count);
    each_item<dpa_res_tcam_attributes_t, dpa_tcam_attributes_t>(msg, count, [&](u32 i, const auto& tcam) {
        line.print("    TCAM[{}] {} max_groups: {} max_VMRs: {}", i, field_text(tcam.description),
                   tcam.max_groups, tcam.max_VMRs);
    });
}

void trace_tcam_write(bounded_text& line, const dpa_msg_view& msg) {
    const auto m = msg.body<dpa_req_tcam_write_line_t>();
    line.print(
        "logical_tcam_id: {} group_id: {} commit: {} lines_in_group: {} start_line_num: {} vmr_length: {} "
        "size_of_vmr: {}",
        m.logical_tcam_id, m.group_id, m.commit, m.lines_in_group, m.start_line_num, m.vmr_length,
        m.size_of_vmr);
}

void trace_tcam_read(bounded_text& line, const dpa_msg_view& msg) {
    const auto m = msg.body<dpa_req_tcam_read_line_t>();
    line.print("logical_tcam_id: {} group_id: {} start_line_num: {} vmr_length: {}", m.logical_tcam_id,
               m.group_id, m.start_line_num, m.vmr_length);
}

void trace_tcam_lines(bounded_text& line, const dpa_msg_view& msg) {
    const auto m = msg.body<dpa_res_tcam_read_line_t>();
    line.print(
        "logical_tcam_id: {} group_id: {} lines_in_group: {} start_line_num: {} vmr_length: {} size_of_vmr: "
        "{}",
        m.logical_tcam_id, m.group_id, m.lines_in_group, m.start_line_num, m.vmr_length, m.size_of_vmr);
}

// ---- Ports and interfaces

void trace_ports(bounded_text& line, const dpa_msg_view& msg) {
    const u32 count = msg.body<dpa_res_port_attributes_t>().num_ports;
    line.print("num_ports: {}\n", count);
    each_item<dpa_res_port_attributes_t, dpa_port_t>(msg, count, [&](u32 i, const dpa_port_t& port) {
        line.print("    Port[{}] {} {}Gbps index: {} link: {} {}", i, field_text(port.description),
                   port.speed / 1'000'000'000, port.port_index, port.link_state ? "Up" : "Down",
                   dpa_port_type_text(port.port_type));
    });
}

void trace_interface(bounded_text& line, const dpa_msg_view& msg) {
    const auto m = msg.body<dpa_insert_interface_t>();
    line.print("name: {} port_index: {} uidb_index: {}", field_text(m.ifname), m.port_index, m.uidb_index);
}

void trace_remove_interface(bounded_text& line, const dpa_msg_view& msg) {
    line.print("uidb_index: {}", msg.body<dpa_remove_interface_t>().uidb_index);
}

void trace_sub_interface(bounded_text& line, const dpa_msg_view& msg) {
    const auto m = msg.body<dpa_insert_sub_interface_t>();
    line.print(
        "name: {} parent_port_index: {} uidb_index: {} outer_vlan: {} inner_vlan: {} num_tags: {} {} "
        "exact_match: {} default_sub: {} outer_vlan_id_any: {} inner_vlan_id_any: {}",
        field_text(m.ifname), m.parent_port_index, m.uidb_index, m.outer_vlan_id, m.inner_vlan_id, m.num_tags,
        m.dot1ad ? "dot1ad" : "dot1q", m.exact_match, m.default_sub, m.outer_vlan_id_any,
        m.inner_vlan_id_any);
}

void trace_remove_sub_interface(bounded_text& line, const dpa_msg_view& msg) {
    const auto m = msg.body<dpa_remove_sub_interface_t>();
    line.print("uidb_index: {} ", m.uidb_index);
    if (!m.bundle_member()) line.print("port_index: {}", m.port_index);
}

void trace_admin_change(bounded_text& line, const dpa_msg_view& msg) {
    const auto m = msg.body<dpa_req_intf_admin_change_msg_t>();
    line.print("port_index: {0:#x} ({0}) admin_state: {1} ({2})", m.port_index, m.admin_state,
               m.admin_state == 1 ? "up" : "down");
}

void trace_link_state(bounded_text& line, const dpa_msg_view& msg) {
    const auto m = msg.body<dpa_link_state_t>();
    line.print("port_index: {} link_state: {}", m.port_index, m.link_state ? "up" : "down");
}

void trace_sfp_request(bounded_text& line, const dpa_msg_view& msg) {
    line.print("port_index {}", msg.body<dpa_req_sfp_msg_t>().port_index);
}

void trace_sfp_oir(bounded_text& line, const dpa_msg_view& msg) {
    const auto m = msg.body<dpa_sfp_oir_msg_t>();
    line.print("port_index {}  detectable {}  present {} ", m.port_index, m.detectable, m.present);
}

void trace_sfp(bounded_text& line, const dpa_msg_view& msg) {
    const auto m = msg.body<dpa_res_sfp_msg_t>();
    trace_sfp_oir(line, msg);
    line.print(" sff_type {}  eeprom_len {}\n", m.sff_type, m.eeprom_len);
    const bytes_view eeprom = clipped(msg.data, sizeof m, m.eeprom_len);
    for (size_t at = 0; at < eeprom.size(); at += 16)
        line.print("0x{:03x}: {}\n", at, hex_text(clipped(eeprom, at, 16), " "));
}

// ---- Statistics and packets

void trace_dual_stats(bounded_text& line, const dpa_msg_view& msg) {
    line.print("num_stats: {}", msg.body<dpa_dual_stats_t>().num_stats);
}

void trace_nic_stats(bounded_text& line, const dpa_msg_view& msg) {
    static constexpr std::string_view names[] = {"in_packets",   "in_bytes",     "in_missed",
                                                 "input_errors", "input_mcasts", "input_nobuf",
                                                 "out_packets",  "out_bytes",    "output_errors"};
    const u32 count = msg.body<dpa_nic_stats_t>().num_stats;
    line.print("num_stats: {} ", count);
    each_item<dpa_nic_stats_t, dpa_per_port_stats_t>(msg, count, [&](u32, const dpa_per_port_stats_t& port) {
        line.print(" Port {} ", u32{port.port});
        const auto counters = std::bit_cast<std::array<u64, std::size(names)>>(dpa_port_stat_t{port.stats});
        for (size_t i = 0; i < counters.size(); ++i)
            if (counters[i] != 0) line.print("{}: {} ", names[i], counters[i]);
    });
}

void trace_packet(bounded_text& line, const dpa_msg_view& msg) {
    const auto m = msg.body<dpa_packet_head_t>();
    line.print("destination: {} priority: {} packet_len: {} msg_data: HDR: ",
               ipv4_text(m.destination.value()), m.priority, m.packet_len);

    // The three parts of the punt/inject header, and then the extra bytes that it announces.
    constexpr size_t extra_length_at = 26;
    bytes_view rest = clipped(msg.data, sizeof m, m.packet_len);
    for (const u8 length : {u8{2}, u8{20}, u8{32}, zero_extended<u8>(clipped(rest, extra_length_at))}) {
        line.print("{} ", hex_text(clipped(rest, 0, length)));
        rest = clipped(rest, length);
    }
    line.print("PKT: (first {} bytes) ", packet_bytes_shown);
    hex_in_eights(line, clipped(rest, 0, packet_bytes_shown));
}

}  // namespace fwd
