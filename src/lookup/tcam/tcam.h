// The software TCAM as the agent sees it, from its own thread.
//
// The control plane writes a group's lines (value, mask, result) and then commits the group. Writes never
// disturb the packet path: a compile builds new tables and new results aside, and stops the workers only to
// copy the descriptors. So recompiling needs as many free result indexes as the group has lines, on top of
// those it holds. After a failure nothing has changed.
#pragma once

#include <deque>

#include "lookup/tcam/group.h"

namespace fwd {

inline constexpr u32 max_lines_in_group = 65535;

struct logical_tcam_st {
    u32 max_VMRs;  // in the mode of the table memory
    std::vector<group_info_t> group_info;
    std::deque<u32> tcam_result_ids;  // the free ones, longest free first
};
extern std::array<logical_tcam_st, MAX_LOGICAL_TCAM_ID> tcam_database;

// Stops the threads that search, and lets them go on. Leave it empty where there are none.
struct worker_barrier_calls {
    void (*sync)() = [] {};
    void (*release)() = [] {};
};

// Once the table memory is mapped. Every group starts empty.
void sw_tcam_init(worker_barrier_calls barrier = {});

// Null or empty where there is no such thing.
group_info_t* find_group(u32 tcam_id, u32 group_id);
const superkey_vmr_t* find_vmr(u32 tcam_id, u32 group_id, u32 index);
std::span<classification_entry_t> group_descriptors(u32 tcam_id, u32 group_id);  // by protocol

// Leaves the group with `lines_in_group` lines. If that is as many as before, the first `vmr_length` of `vmr`
// replace those from `start_line_num` on; if more, they are inserted there; if fewer, that many are deleted
// there and `vmr` is not read.
[[nodiscard]] bool write_line(u32 tcam_id, u32 group_id, u32 lines_in_group, u32 start_line_num,
                              u32 vmr_length, std::span<const superkey_vmr_t> vmr);

struct tcam_lines {
    u32 lines_in_group;
    std::span<const superkey_vmr_t> vmr;  // until the next write
};
// As many of the lines asked for as there are, and as fit into `vmr_buffer_size` bytes.
std::optional<tcam_lines> read_line(u32 tcam_id, u32 group_id, u32 start_line_num, u32 vmr_length,
                                    size_t vmr_buffer_size);

[[nodiscard]] bool compile_group(u32 tcam_id, u32 group_id);

// Whether an interface record is to say that this QoS policy needs no key, nor the packet's COS.
bool plat_simple_qos_info(u16 qos_id);

}  // namespace fwd
