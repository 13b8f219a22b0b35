// The bodies of the control messages. Each struct is the fixed part of a body, without the header, and
// has no hidden padding; what follows it in the message is said above it.
#pragma once

#include "protocol/errors.h"
#include "protocol/message.h"

namespace fwd {

// ---- The connection itself

struct dpa_timespec_t {
    u64 tv_sec, tv_nsec;
};

// Also the heartbeat request.
struct dpa_res_heartbeat_t {
    dpa_timespec_t req_create_ts;
    dpa_timespec_t dpa_receive_ts;
    i32 dpc_sndbuf_bytes;
    u32 pad;
};
using dpa_res_hello_t = dpa_res_heartbeat_t;
static_assert(sizeof(dpa_res_heartbeat_t) == 40);

struct dpa_res_capability_t {
    u32 max_subintfs;
};

struct dpa_req_region_adjustment_t {
    u32 region_id;
};

struct dpa_res_region_adjustment_t {
    i32 adjustment;
};

enum dpa_test_type_e : u32 {
    DPA_TEST_UNKNOWN,
    DPA_TEST_ENABLE,
    DPA_TEST_HB_CONTROL,
    DPA_TEST_BLOCK_DPA_INPUT
};

enum dpa_test_outcome_e : u32 {
    DPA_TEST_RC_UNKNOWN,
    DPA_TEST_RC_OK,
    DPA_TEST_RC_BAD_MAGIC_NUMBER,
    DPA_TEST_RC_UNRECOGNIZED_TYPE,
    DPA_TEST_RC_TESTS_NOT_ENABLED,
    DPA_TEST_RC_COMM_ERROR,
};

// Keeps a stray message from being taken for a test request.
inline constexpr u32 DPA_TEST_MAGIC = 0x54455354;

struct dpa_req_test_msg_t {
    u32 magic;
    dpa_test_type_e type;
    u64 argument;  // by the type, one of:

    bool is_enable() const { return u32(argument) != 0; }
    bool stop() const { return u32(argument) != 0; }
    u64 duration_us() const { return argument; }
};

struct dpa_res_test_msg_t {
    dpa_test_type_e type;
    dpa_test_outcome_e outcome;
};

// ---- Tables

// Followed by the logical result.
struct dpa_insert_direct_table_entry_t {
    u32 table_id, entry_index, result_len;
};
using dpa_res_get_table_entry_msg_t = dpa_insert_direct_table_entry_t;

struct dpa_remove_direct_table_entry_t {
    u32 table_id, entry_index;
};
using dpa_req_get_table_entry_msg_t = dpa_remove_direct_table_entry_t;

// Hash entries and raw configuration. Followed by the key, padding to a multiple of 4, and the result.
struct dpa_variable_sized_entry_t {
    u32 table_id, key_len, result_len;

    u64 result_offset() const { return (u64{key_len} + 3) / 4 * 4; }
    // Both are shorter than declared if the message is.
    bytes_view key(const dpa_msg_view& msg) const { return clipped(msg.data, sizeof *this, key_len); }
    bytes_view result(const dpa_msg_view& msg) const {
        return clipped(msg.data, sizeof *this + result_offset(), result_len);
    }
};
using dpa_insert_hash_table_entry_t = dpa_variable_sized_entry_t;
using dpa_remove_hash_table_entry_t = dpa_variable_sized_entry_t;
using dpa_raw_config_entry_t = dpa_variable_sized_entry_t;

// Followed by the key.
struct dpa_req_hw_disp_entry_msg_t {
    u32 table_id, vrf_id, key_len;
};

// Followed by the text; the size counts its NUL.
struct dpa_res_hw_disp_entry_msg_t {
    u32 size;
};

// Followed by num_status of dpa_oor_status_t.
struct dpa_oor_status_notification_t {
    u32 num_status;
};

struct dpa_oor_status_t {
    u16 id;  // of a control-plane table, or of a resource region
    u8 is_region;
    u8 status;
    bool operator==(const dpa_oor_status_t&) const = default;
};

// ---- Prefix trees

enum dpa_tree_e : u32 {
    DPA_TREE_IPV4,
    DPA_TREE_IPV6,
    DPA_TREE_IPV6_LINK_LOCAL,  // not served
    DPA_TREE_IPM4,
    DPA_TREE_IPM6,
};

inline constexpr std::string_view logical_tree_name[] = {"ipv4_leaf", "ipv6_leaf", "plu_ipv6_link_local_leaf",
                                                         "ipm4_leaf", "ipm6_leaf"};

// Followed by the key.
struct dpa_insert_tree_entry_t {
    u32 tree_id, vrf_id, key_len, mask_len, leaf_index;
};

// Followed by the key.
struct dpa_remove_tree_entry_t {
    u32 tree_id, vrf_id, key_len, mask_len;
};

struct dpa_req_del_all_table_entry {
    u32 table_id, vrf_id;
};

// ---- TCAM

// Followed by num_logical_tcams of dpa_tcam_attributes_t.
struct dpa_res_tcam_attributes_t {
    u32 num_logical_tcams;
};

struct dpa_tcam_attributes_t {
    char description[32];
    u32 max_groups, max_VMRs;
};

// Followed by vmr_length lines of size_of_vmr bytes.
struct dpa_req_tcam_write_line_t {
    u32 logical_tcam_id, group_id, commit, lines_in_group, start_line_num, vmr_length, size_of_vmr;
};

struct dpa_req_tcam_read_line_t {
    u32 logical_tcam_id, group_id, start_line_num, vmr_length;
};

// Followed by vmr_length lines of size_of_vmr bytes.
struct dpa_res_tcam_read_line_t {
    u32 logical_tcam_id, group_id, lines_in_group, start_line_num, vmr_length, size_of_vmr;
};

// ---- Ports and interfaces

#define DPA_PORT_TYPES(X)                       \
    X(UNKNOWN, "unknown port")                  \
    X(E1000EM, "E1000 port")                    \
    X(IGB, "1GE port")                          \
    X(IGBVF, "SRIOV 1GE port")                  \
    X(IXGBE, "10GE port")                       \
    X(IXGBEVF, "SRIOV 10GE port")               \
    X(I40E, "40GE port")                        \
    X(I40EVF, "SRIOV 40GE port")                \
    X(I100E, "100GE port")                      \
    X(I100EVF, "SRIOV 100GE port")              \
    X(VIRTIO, "virtio port")                    \
    X(HNAR, "Karvo HNA 10GE port(Hnar driver)") \
    X(ENIC, "Karvo HNA 10GE port")              \
    X(VMXNET3, "VMware ESXI virtual port")      \
    X(AF_PACKET, "AF packet")                   \
    X(FM10K, "Intel Reg Rock Canyon FM10K")

enum dpa_port_type_e : u8 {
#define X(name, text) DPA_PORT_##name,
    DPA_PORT_TYPES(X)
#undef X
};

constexpr std::string_view dpa_port_type_text(dpa_port_type_e type) {
    switch (type) {
#define X(name, text) \
    case DPA_PORT_##name: return text;
        DPA_PORT_TYPES(X)
#undef X
    }
    return dpa_port_type_text(DPA_PORT_UNKNOWN);
}

// Followed by num_ports of dpa_port_t.
struct dpa_res_port_attributes_t {
    u32 num_ports, num_ports_found;
};

struct dpa_port_t {
    mac_addr_t mac_addr;
    u8 link_state;
    u8 port_index;
    dpa_port_type_e port_type;
    u8 reserved[7];
    u64 speed;  // bits a second
    char description[128];
};
static_assert(sizeof(dpa_port_t) == 152);

struct dpa_insert_interface_t {
    u32 port_index, uidb_index;
    char ifname[128];
};

struct dpa_remove_interface_t {
    u32 uidb_index;
};

struct dpa_tag_range_t {
    u16 min, max;
};

struct dpa_insert_sub_interface_t {
    u32 parent_port_index;
    u32 bundle_uidb_index;  // 0 unless it is a VLAN of a bundle
    u32 uidb_index;
    u16 outer_vlan_id, inner_vlan_id;
    u16 bundle_port_count;
    u8 bundle_ports[64];
    u8 num_tags;
    u8 dot1ad, exact_match, default_sub, outer_vlan_id_any, inner_vlan_id_any;  // bit 0 of each counts
    u8 num_tag_ranges;
    u8 pad;
    dpa_tag_range_t tag_ranges[9];
    char ifname[128];
    u8 reserved[2];
};
static_assert(sizeof(dpa_insert_sub_interface_t) == 256);

struct dpa_remove_sub_interface_t {
    u32 uidb_index;
    u32 flags;
    u32 port_index;  // of the member

    // Whether only one member port of a bundle's VLAN leaves.
    bool bundle_member() const { return flags & 1; }
};

struct dpa_req_intf_admin_change_msg_t {
    u32 port_index;
    u32 admin_state;  // 1 is up
};

struct dpa_link_state_t {
    u32 port_index;
    u32 link_state;  // 1 is up
};

struct dpa_req_sfp_msg_t {
    u32 port_index;
};

// Followed by the module's memory.
struct dpa_res_sfp_msg_t {
    u32 port_index, detectable, present, sff_type, eeprom_len;
};

struct dpa_sfp_oir_msg_t {
    u32 port_index, detectable, present;
};

// ---- Statistics: every number is the increase since the last report

// Followed by num_stats of dpa_dual_sub_stat_t.
struct dpa_dual_stats_t {
    u32 num_stats;
};

struct [[gnu::packed]] dpa_dual_sub_stat_t {
    u32 index;
    u64 milliseconds;  // since 1970
    u64 bytes, packets;
};
static_assert(sizeof(dpa_dual_sub_stat_t) == 28);

// Followed by num_stats of dpa_per_port_stats_t.
struct dpa_nic_stats_t {
    u32 num_stats;
};

struct dpa_port_stat_t {
    u64 input_packets, input_bytes, input_missed, input_errors, input_mcasts, input_nobuf;
    u64 output_packets, output_bytes, output_errors;
    bool operator==(const dpa_port_stat_t&) const = default;
};

// The sum or the difference of two, counter by counter.
dpa_port_stat_t combine_port_stats(dpa_port_stat_t left, dpa_port_stat_t right, auto operation) {
    using counters = std::array<u64, sizeof left / sizeof(u64)>;
    auto result = std::bit_cast<counters>(left);
    const auto operands = std::bit_cast<counters>(right);
    std::transform(result.begin(), result.end(), operands.begin(), result.begin(), operation);
    return std::bit_cast<dpa_port_stat_t>(result);
}

struct [[gnu::packed]] dpa_per_port_stats_t {
    dpa_port_stat_t stats;
    u32 port;
};
static_assert(sizeof(dpa_per_port_stats_t) == 76);

// ---- Datagrams of the punt and inject sockets

// The UDP ports of priority 0, counted from the control port; those of the other priorities follow.
inline constexpr u16 inject_port_offset = 10;  // the agent's
inline constexpr u16 punt_port_offset = 20;    // the control plane's

inline constexpr u32 DPA_MAX_DATAGRAM_DATA_LEN = 10000;

// Room for the largest of them.
using dpa_punt_inj_t = std::array<u8, sizeof(dpa_msg_hdr_t) + DPA_MAX_DATAGRAM_DATA_LEN>;

// Followed by the packet, which begins with the punt/inject header.
struct dpa_packet_head_t {
    be32 destination;
    u32 priority, packet_len;
};

// All that precedes the packet, the message header included.
struct dpa_punt_t {
    dpa_msg_hdr_t hdr;
    dpa_packet_head_t head;
};
using dpa_inject_t = dpa_punt_t;
static_assert(sizeof(dpa_punt_t) == 28);

}  // namespace fwd
