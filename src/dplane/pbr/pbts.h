// Policy-based tunnel selection. A next hop with the `pbts` flag stands for a table of groups of next hops,
// one for each forward class.
#pragma once

#include <optional>

#include "npu/env.h"
#include "tables/memory.h"

namespace fwd {

struct pbts_group {
    u32 nrldi_base;
    u8 ecmp_size;
};

// Empty if the row lies outside its table.
inline std::optional<pbts_group> pbts_group_of(const nrldi_st& hop, u8 forward_class) {
    using f = nrldi_f::pbts_ldi;
    const nrldi_st* const row = table_entry<NR_LDI_STR>(hop[f::pbts_ldi_base] + forward_class);
    if (!row) return {};
    return pbts_group{(*row)[f::nrldi_base], (*row)[f::ecmp_size]};
}

inline u8 policy_forward_class(env_t env) {
    return env->flags2.fwd_class_id_valid ? env->classify.fwd_class_id : 0;
}

// Replaces `nrldi` with the member that `hash` chooses of the packet's group, and leaves its number in
// `nrldi_selector`. Without a policy's class, a recursive IP route may have one of its own.
feature_rc_e pbts_process_ing(env_t env, u8& nrldi_selector, u32 hash);

}  // namespace fwd
