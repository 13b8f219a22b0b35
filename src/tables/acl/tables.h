// The family's tables: the physical ones, where each lies and how many entries it has, and the control
// plane's, each with the physical tables that it feeds in the order in which an entry is written. Sizes are
// those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/acl/logical.h"
#include "tables/acl/physical.h"
#include "tables/binding.h"

namespace fwd {

inline constexpr table_row acl_tables[] = {
    DIRECT_TABLE(ACL_STR, HVY_TID_IPV4_ACL_TCAM, TCAM, C_STATIC, 3, NONE, 20, 0, 0, 0),
    // Binds no logical records.
    TABLE_ROW(L2_TCAM_POLICY_STR, TCAM, UC_HEAP, 3, NONE, 12, 12, 8, 8, 8, 65536, 0, 0),
};

inline constexpr mapping_row acl_mappings[] = {
    unbound<HVY_TID_L2_UIDB_POLICY_TCAM, L2_TCAM_POLICY_STR>(-1, 5),
    lined<HVY_TID_IPV4_ACL_TCAM, ACL_STR>(20, -1, 168),
    lined<HVY_TID_IPV6_ACL_TCAM, ACL_STR>(80, -1, 168),
    lined<HVY_TID_L2_ACL_TCAM, ACL_STR>(80, -1, 168),
    lined_like<HVY_TID_SHARED_576_BIT_ACL, HVY_TID_IPV4_ACL_TCAM, ACL_STR>(79, -1, 168),
    // Binds no logical records.
    {HVY_TID_PRE_PARSE_TCAM, ACL_STR, 26, 20, -1, 51, 32, 168},
};

}  // namespace fwd
