// The family's control-plane tables, each with the physical tables that it feeds, in the order in
// which an entry is written. Sizes are those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/acl/logical.h"
#include "tables/acl/physical.h"
#include "tables/binding.h"

namespace fwd {

inline constexpr mapping_row acl_mappings[] = {
    // Binds no logical records.
    {HVY_TID_L2_UIDB_POLICY_TCAM, L2_TCAM_POLICY_STR, 12, 12, -1, 8, 8, 5},
    bound<HVY_TID_IPV4_ACL_TCAM, ACL_STR>(20, -1, 168),
    bound<HVY_TID_IPV6_ACL_TCAM, ACL_STR>(80, -1, 168),
    bound<HVY_TID_L2_ACL_TCAM, ACL_STR>(80, -1, 168),
    bound_like<HVY_TID_SHARED_576_BIT_ACL, HVY_TID_IPV4_ACL_TCAM, ACL_STR>(79, -1, 168),
    // Binds no logical records.
    {HVY_TID_PRE_PARSE_TCAM, ACL_STR, 26, 20, -1, 51, 32, 168},
};

}  // namespace fwd
