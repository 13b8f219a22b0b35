// Out-of-resource states, which tell the control plane to stop adding entries before a shared resource
// runs out. One rule serves chained nodes, hash heaps and tree pages.
#pragma once

#include <string_view>

#include "base/types.h"

namespace fwd {

enum hvy_prm_oor_status_e : u8 { HVY_PRM_OOR_MODE_GREEN, HVY_PRM_OOR_MODE_YELLOW, HVY_PRM_OOR_MODE_RED };

constexpr std::string_view oor_status_name(u32 status) {
    constexpr std::string_view names[] = {"GREEN", "YELLOW", "RED"};
    return status < std::size(names) ? names[status] : "UNKNOWN";
}

// A resource takes a colour while less than that much of it is free.
struct oor_bounds {
    u32 red, yellow;

    constexpr hvy_prm_oor_status_e status(u32 free) const {
        return free < red      ? HVY_PRM_OOR_MODE_RED
               : free < yellow ? HVY_PRM_OOR_MODE_YELLOW
                               : HVY_PRM_OOR_MODE_GREEN;
    }
};

// The bounds after a remove lie above those after an insert, so that a state does not flap.
struct oor_thresholds {
    oor_bounds upward, downward;

    constexpr const oor_bounds& after(bool insert) const { return insert ? upward : downward; }
};

}  // namespace fwd
