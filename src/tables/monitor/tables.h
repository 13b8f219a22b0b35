// The family's tables: the physical ones, where each lies and how many entries it has, and the control
// plane's, each with the physical tables that it feeds in the order in which an entry is written. Sizes are
// those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/monitor/logical.h"
#include "tables/monitor/physical.h"

namespace fwd {

inline constexpr table_row monitor_tables[] = {
    DIRECT_TABLE(LI_STR, HVY_TID_LI_IPV4_TCAM, TCAM, C_STATIC, 3, NONE, 20, 0, 0, 0),
    DIRECT_TABLE(LI_MD_STR, HVY_TID_LI_MD, TABLE, UC_HEAP, 1, NONE, 4, 1024, 0x1291f000, 1),
    DIRECT_TABLE(VIDMON_STR, HVY_TID_QOS_FORMAT_0_AFMON_FLOW_LABEL_TCAM, TCAM, C_STATIC, 3, NONE, 40, 0, 0,
                 0),
    with_hash(HASHED_TABLE(SPAN_FWD_STR, HVY_TID_SPAN_FWD, UC_HEAP_HASH, 3, NONE, 4096, 0, 0), 17,
              HASH_32B_TO_32B, 16, 0x74c4738),
    DIRECT_TABLE(EDPL_STR, HVY_TID_EDPL_TCAM, TCAM, C_STATIC, 3, NONE, 40, 0, 0, 0),
};

inline constexpr mapping_row monitor_mappings[] = {
    lined<HVY_TID_LI_IPV4_TCAM, LI_STR>(20, -1, 4),
    lined<HVY_TID_LI_IPV6_TCAM, LI_STR>(80, -1, 4),
    bound<HVY_TID_LI_MD, LI_MD_STR>(169, 170),
    lined<HVY_TID_QOS_FORMAT_0_AFMON_FLOW_LABEL_TCAM, VIDMON_STR>(40, -1, 175),
    lined<HVY_TID_EDPL_TCAM, EDPL_STR>(40, -1, 176),
    hashed<HVY_TID_SPAN_FWD, SPAN_FWD_STR>(187, 188, 189),
};

}  // namespace fwd
