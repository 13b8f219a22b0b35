// From a punt's record to the header that the control plane reads.
#pragma once

#include "dplane/punt/punt.h"

namespace fwd {

punt_hdr_st plat_build_punt_header(env_t env, const punt_fields_st& fields,
                                   const punt_reason_entry_st& entry);

}  // namespace fwd
