// The token-bucket policer behind every rate limit. Any number of threads may meter one entry at once,
// without a lock; at worst a few packets conform on the same last tokens.
#pragma once

#include "npu/env.h"
#include "tables/memory.h"
#include "tables/policer/records.h"

namespace fwd {

enum policer_result_e : u8 { POLICE_CONFORM, POLICE_EXCEED, POLICE_VIOLATE };

// The length to charge for one packet to a policer that counts packets.
inline constexpr u32 police_one_packet = 256;

// A packet conforms while the committed bucket is above 0, whatever its length, and may leave it in debt.
// Under a single rate, `coupled` makes it conform in any case, because the level below has passed it.
policer_result_e police_lookup(env_t env, u64 length, policer_read_response_type_st& policer,
                               bool coupled = false);

// The same for an entry of STATIC_POLICER_STR or DYN_POLICER_STR. One that is not there passes nothing.
template <str_numbers_en Table>
policer_result_e police_lookup(env_t env, u64 length, u32 index, bool coupled = false) {
    auto* const policer = table_entry<Table, policer_read_response_type_st>(index);
    return policer ? police_lookup(env, length, *policer, coupled) : POLICE_VIOLATE;
}

}  // namespace fwd
