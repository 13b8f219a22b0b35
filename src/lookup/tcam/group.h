// One group of a TCAM (an access list, a QoS policy) and the steps that compile it.
#pragma once

#include <optional>
#include <vector>

#include "lookup/tcam/classify.h"
#include "tables/tcam/logical.h"

namespace fwd {

// The key fields that a group's lines mask, and how they use the protocol.
enum active_key_field : u64 {
    key_src_ip = 1 << 0,
    key_dst_ip = 1 << 1,
    key_src_port = 1 << 2,
    key_dst_port = 1 << 3,
    key_prot_flags = 1 << 4,
    key_ip_frag = 1 << 5,
    key_ipv4 = 1 << 6,
    key_qos_group = 1 << 7,
    key_qos_discard = 1 << 8,
    key_ttl = 1 << 9,
    key_tos_exp = 1 << 10,
    key_cos = 1 << 11,
    key_dmac = 1 << 12,
    key_smac = 1 << 13,
    key_etype = 1 << 14,
    key_only_ipv4 = 1 << 15,  // a QoS line is for one protocol; in the order of tcam_protocol_e
    key_only_ipv6 = 1 << 16,
    key_only_mpls = 1 << 17,
    key_only_l2 = 1 << 18,
    key_protocol_pair = 1 << 19,  // a QoS line is for IPv4 and IPv6, or for MPLS and Layer 2
    key_tcp = 1 << 20,            // whatever its flags
    key_udp = 1 << 21,
    key_icmp = 1 << 22,
    key_other_protocol = 1 << 23,
    key_other = 1 << 24,
};

struct key_summary64_t {
    superkey_t masks{};  // of all lines, ORed
    u64 active_key_fields = 0;
};
key_summary64_t summarize_keys(logical_tcam_id_e tcam_id, std::span<const superkey_vmr_t> lines);

// A descriptor, and the memory that it points to.
struct compiled_table {
    struct alignas(cache_line_bytes) cache_line {
        u8 bytes[cache_line_bytes];
    };
    classification_entry_t entry{};
    std::vector<cache_line> memory;

    u8* allocate(size_t length) {
        memory.resize((length + cache_line_bytes - 1) / cache_line_bytes);
        return reinterpret_cast<u8*>(memory.data());
    }
};

struct group_info_t {
    std::vector<superkey_vmr_t> vmr;  // as written, in priority order

    // As last compiled.
    key_summary64_t key_summary;
    std::vector<u32> tcam_result_indexes;  // by line
    std::vector<compiled_table> tables;    // by protocol, or one for all of them
};

// These take a group with lines, a summary and result indexes.
std::optional<compiled_table> compile_sce(const group_info_t& group);  // if the group is simple enough
compiled_table compile_linear(logical_tcam_id_e tcam_id, u32 group_id, const group_info_t& group,
                              tcam_protocol_e protocol);

std::string_view get_tcam_format_name_sce(unsigned format);
// The results of a simple descriptor's table, by position; none for SCE_CLASS_DEFAULT.
std::span<const u32> sce_table_of(const classification_entry_t& entry);

}  // namespace fwd
