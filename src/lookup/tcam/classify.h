// The software TCAM as the packet path sees it: a descriptor for each group and protocol, the two searches
// over descriptors, and the results.
//
//     const auto& entry = classification_entry<TCAM_ID_QOS>(qos_id, TCAM_PROTO_IPV4);
//     const u32 index = entry.is_simple() ? search_sce_internal(entry, ...) : search_linear(entry, key);
//     if (index) ... tcam_result<QOS_STR>(index) ...
//
// Descriptors change only while the workers wait at their barrier, and what they point to never does.
#pragma once

#include "tables/memory.h"
#include "tables/tcam_ids.h"

namespace fwd {

struct logical_tcam_row {
    std::string_view name = "UNKNOWN", description{};
    u32 max_groups{}, protocols = 1;
    u32 max_VMRs{}, lite_max_VMRs{};  // the result indexes that all its groups share
    str_numbers_en result_table{};    // whose translator and record its results have
};

// clang-format off
inline constexpr logical_tcam_row logical_tcams[MAX_LOGICAL_TCAM_ID] = {
    {"IPV4_ACL", "TCAM_ID_IPV4_ACL", 1002, 1,                 153599, 5119, ACL_STR},
    {"IPV6_ACL", "TCAM_ID_IPV6_ACL", 1002, 1,                 153600, 5120, ACL_STR},
    {"L2_ACL",   "TCAM_ID_L2_ACL",   1002, 1,                 102400, 5120, ACL_STR},
    {"QOS",      "TCAM_ID_QOS",      5000, MAX_TCAM_PROTOCOL, 102400, 5120, QOS_STR},
    {"IPV4_LI",  "TCAM_ID_IPV4_LI",     1, 1,                   6144, 1024, LI_STR},
    {"IPV6_LI",  "TCAM_ID_IPV6_LI",     1, 1,                   6144, 1024, LI_STR},
    {"PBR",      "TCAM_ID_PBR",      1024, MAX_TCAM_PROTOCOL, 102400, 5120, PBR_STR},
    {"EDPL",     "TCAM_ID_EDPL",        1, 1,                   1024, 1024, EDPL_STR},
};
// clang-format on

// This group of either IP access-list TCAM is searched before an interface's own list. A match on its last
// line carries the flag: go on to that list.
inline constexpr u32 common_acl_group = 1;
inline constexpr u32 common_acl_continue = 1 << 23;
inline constexpr u32 tcam_result_index_mask = common_acl_continue - 1;

enum linear_format_e : u8 {
    LINEAR_MISS,
    LINEAR_16B,
    LINEAR_32B,
    LINEAR_48B,
    LINEAR_64B,
    LINEAR_80B,
    LINEAR_16B_V4_ACL,
    LINEAR_48B_V6_ACL,
    LINEAR_32B_V6_ACL,
    MAX_LINEAR_FORMAT,
};

enum sce_format_e : u8 {
    SCE_DSCP_V4,
    SCE_DSCP_V6,
    SCE_DSCP_V4_V6,
    SCE_QOS_GROUP,
    SCE_PREC_EXP,
    SCE_COS,
    SCE_CLASS_DEFAULT
};

inline constexpr unsigned tcam_cuts = 4;

// All zero: every search misses.
struct alignas(16) classification_entry_t {
    u64 flags;  // a table's address, which is aligned to a cache line, with the kind and the format below it
    struct {
        u8 pad;
        u8 block_length;  // cut blocks just below the table
        std::array<u8, tcam_cuts> byte_offset;
    } cut_data;

    static classification_entry_t linear(linear_format_e format, const void* table) {
        return {reinterpret_cast<u64>(table) | format << 1};
    }
    static classification_entry_t simple(sce_format_e format, const void* table) {
        return {reinterpret_cast<u64>(table) | format << 1 | 1};
    }
    static classification_entry_t class_default(u32 result) {
        return {u64{result} << 32 | SCE_CLASS_DEFAULT << 1 | 1};
    }

    bool is_compiled() const { return flags != 0; }
    bool is_simple() const { return flags & 1; }
    unsigned format() const { return flags >> 1 & 0xF; }
    template <class T>
    const T* table() const {
        return reinterpret_cast<const T*>(flags & -cache_line_bytes);
    }
    u32 class_default_result() const { return flags >> 32; }
};
static_assert(sizeof(classification_entry_t) == 16);

// By TCAM, then group, then protocol.
constexpr u32 first_descriptor(u32 tcam_id) {
    u32 count = 0;
    for (const auto& tcam : std::span(logical_tcams, tcam_id)) count += tcam.max_groups * tcam.protocols;
    return count;
}
extern std::array<classification_entry_t, first_descriptor(MAX_LOGICAL_TCAM_ID)> classification_table;

inline constexpr classification_entry_t empty_classification_entry{};

// A group that the TCAM does not have is empty. Only QoS and PBR keep their protocols apart.
template <logical_tcam_id_e Tcam>
FWD_INLINE const classification_entry_t& classification_entry(u32 group_id, tcam_protocol_e protocol = {}) {
    constexpr logical_tcam_row tcam = logical_tcams[Tcam];
    constexpr u32 first = first_descriptor(Tcam);
    if (group_id >= tcam.max_groups) [[unlikely]]
        return empty_classification_entry;
    return classification_table[first + group_id * tcam.protocols + protocol % tcam.protocols];
}

// ---- The searches. Each gives the result index of the first line that matches, or 0.

// For the sizes that keys have: 16, 20, 40 and 80 bytes.
template <size_t KeySize>
u32 search_linear_bytes(const classification_entry_t& entry, const u8* key);

// `key` is a record of tables/tcam/keys.h; where the group's key is longer, it counts as
// zero-extended. The index may carry common_acl_continue.
template <class Key>
FWD_INLINE u32 search_linear(const classification_entry_t& entry, const Key& key) {
    return search_linear_bytes<sizeof key>(entry, key.bytes);
}

// Whether a group is kept in the packed form of IPv4 access lists, which search_packed_ipv4_acl searches.
FWD_INLINE bool is_packed_ipv4_acl(const classification_entry_t& entry) {
    constexpr u64 kind_and_format = 0x1f;
    return (entry.flags & kind_and_format) == LINEAR_16B_V4_ACL << 1;
}

// The search of such a group by a key already packed, as search_linear packs it.
u32 search_packed_ipv4_acl(const classification_entry_t& entry, const u8* packed);

// A simple table has a result for each value of its field. Behind those of the DSCP and of the COS lies one
// for packets without that field, and behind those of the precedence lie those of the EXP.
inline constexpr unsigned sce_dscp_values = 64, sce_qos_group_values = 64, sce_3_bit_values = 8;

FWD_INLINE u32 search_sce_internal(const classification_entry_t& entry, u8 dscp_exp, u8 qos_group, u8 cos,
                                   bool has_cos, tcam_protocol_e protocol) {
    const u32* results = entry.table<u32>();
    const bool is_ip = protocol <= TCAM_PROTO_IPV6;
    const unsigned dscp = dscp_exp % sce_dscp_values;
    switch (entry.format()) {
    case SCE_DSCP_V4: return results[protocol == TCAM_PROTO_IPV4 ? dscp : sce_dscp_values];
    case SCE_DSCP_V6: return results[protocol == TCAM_PROTO_IPV6 ? dscp : sce_dscp_values];
    case SCE_DSCP_V4_V6: return results[is_ip ? dscp : sce_dscp_values];
    case SCE_QOS_GROUP: return results[qos_group % sce_qos_group_values];
    case SCE_PREC_EXP: return results[is_ip ? dscp >> 3 : sce_3_bit_values + dscp_exp % sce_3_bit_values];
    case SCE_COS: return results[has_cos ? cos % sce_3_bit_values : sce_3_bit_values];
    case SCE_CLASS_DEFAULT: return entry.class_default_result();
    default: return 0;
    }
}

// ---- The results

// common_acl_continue does not count. An index that no TCAM owns gives the place of index 0, which stays
// zero.
FWD_INLINE bytes_span tcam_result_bytes(u32 index) {
    constexpr u32 last_index = [] {
        u32 count = 0;
        for (const auto& tcam : logical_tcams) count += tcam.max_VMRs;
        return count;
    }();
    index &= tcam_result_index_mask;
    const size_t address = tcam_result_base + (index <= last_index ? index : 0) * tcam_result_size;
    return table_memory.mmap_memory.subspan(address, tcam_result_size);
}

template <str_numbers_en Table>
FWD_INLINE const entry_of<Table>& tcam_result(u32 index) {
    static_assert(sizeof(entry_of<Table>) <= tcam_result_size);
    return *reinterpret_cast<const entry_of<Table>*>(tcam_result_bytes(index).data());
}

}  // namespace fwd
