// The family's tables: the physical ones, where each lies and how many entries it has, and the control
// plane's, each with the physical tables that it feeds in the order in which an entry is written. Sizes are
// those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/qos/logical.h"
#include "tables/qos/physical.h"

namespace fwd {

inline constexpr table_row qos_tables[] = {
    DIRECT_TABLE(QOS_STR, HVY_TID_QOS_IPV4, TCAM, C_STATIC, 3, NONE, 40, 0, 0, 0),
};

inline constexpr mapping_row qos_mappings[] = {
    lined<HVY_TID_QOS_IPV4, QOS_STR>(40, -1, 173),
    lined<HVY_TID_QOS_MPLS, QOS_STR>(16, -1, 173),
    lined_like<HVY_TID_QOS_FORMAT_0_FLOW_LABEL_TCAM, HVY_TID_QOS_IPV4, QOS_STR>(40, -1, 173),
    lined_like<HVY_TID_QOS_FORMAT_1_FLOW_LABEL_TCAM, HVY_TID_QOS_IPV4, QOS_STR>(79, -1, 173),
    lined_like<HVY_TID_QOS_FORMAT_2_FLOW_LABEL_TCAM, HVY_TID_QOS_IPV4, QOS_STR>(79, -1, 173),
    lined<HVY_TID_QOS_IPV6, QOS_STR>(80, -1, 173),
};

}  // namespace fwd
