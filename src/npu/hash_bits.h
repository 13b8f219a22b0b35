// Each choice among equal paths takes its own bits of the flow hash, so that the choices do not correlate.
#pragma once

#include "base/types.h"

namespace fwd {

constexpr u8 hash_get_1st_rldi_bits(u32 hash) { return hash >> 13; }
constexpr u8 hash_get_2nd_rldi_bits(u32 hash) { return hash >> 16; }  // and the third level
constexpr u8 hash_get_base_nrldi_bits(u32 hash) { return hash >> 8; }
constexpr u8 hash_get_sr_te_nrldi_bits(u32 hash) { return hash >> 24; }
constexpr u8 hash_get_fab_rbh_bits(u32 hash) { return hash; }
constexpr u8 hash_get_fab_rack_cluster_bits(u32 hash) { return hash >> 22; }
constexpr u16 hash_get_lag_bits(u32 hash) { return (hash >> 16 & 0xf00) | (hash & 0xff); }

// Which of `paths` members the bits choose. A lone path needs no division.
FWD_INLINE constexpr u8 ecmp_member(u8 bits, u8 paths) { return paths > 1 ? bits % paths : 0; }

// The member that the ingress stage chose, as the egress stage takes it. It may lie beyond the group.
FWD_INLINE constexpr u8 carried_member(u8 chosen, u8 paths) { return paths > 1 ? chosen : 0; }

}  // namespace fwd
