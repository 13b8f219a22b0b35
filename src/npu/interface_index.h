// From the handle by which the control plane names an interface to the index of its records.
#pragma once

#include <optional>

#include "lookup/hash/search.h"
#include "tables/uidb/physical.h"

namespace fwd {

inline std::optional<u16> uidb_index_of(u32 ifhandle) {
    using key_f = uidb_ifh_2_uidb_key_st;
    const auto* const found = hash_find<IFH2UIDB_STR>(key_f{}.set(key_f::ifhandle, ifhandle));
    return found ? std::optional((*found)[uidb_ifh_2_uidb_st::uidb_index]) : std::nullopt;
}

}  // namespace fwd
