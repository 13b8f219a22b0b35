// The family's control-plane tables, each with the physical tables that it feeds, in the order in
// which an entry is written. Sizes are those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/monitor/logical.h"
#include "tables/monitor/physical.h"

namespace fwd {

inline constexpr mapping_row monitor_mappings[] = {
    bound<HVY_TID_LI_IPV4_TCAM, LI_STR>(20, -1, 4),
    bound<HVY_TID_LI_IPV6_TCAM, LI_STR>(80, -1, 4),
    bound<HVY_TID_LI_MD, LI_MD_STR>(4, 169, 170),
    bound<HVY_TID_QOS_FORMAT_0_AFMON_FLOW_LABEL_TCAM, VIDMON_STR>(40, -1, 175),
    bound<HVY_TID_EDPL_TCAM, EDPL_STR>(40, -1, 176),
    hashed<HVY_TID_SPAN_FWD, SPAN_FWD_STR>(187, 188, 189),
};

}  // namespace fwd
