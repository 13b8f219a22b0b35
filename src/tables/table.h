// The traits that tie a table's number to its records.
//
// Each family specialises `table` in its folder's physical.h and `logical_table` in its logical.h:
//
//     template <> struct table<IFH2UIDB_STR> { using key = ...; using entry = ...; };
//     template <> struct logical_table<HVY_TID_IFH2UIDB> { using key = ...; using result = ...; };
//
// Only a hash table has a physical `key`, and its `entry` is the result that follows the key.
#pragma once

#include "base/record.h"
#include "tables/numbers.h"

namespace fwd {

template <str_numbers_en>
struct table;

template <hvy_tid_id_e>
struct logical_table;

template <str_numbers_en Number>
using entry_of = typename table<Number>::entry;

template <str_numbers_en Number>
using key_of = typename table<Number>::key;

}  // namespace fwd
