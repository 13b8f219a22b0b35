// What a packet offers to the key of a flow.
#pragma once

#include <optional>

#include "dplane/lpts/lpts.h"
#include "tables/punt/lpts_key.h"

namespace fwd {

// The sub-reasons of PTP.
enum ptp_subreason_e : u8 { PTP_SUBREASON = 16, PTP_SUBREASON_LAG_IPV6 = 31, PTP_SUBREASON_FOR_RP = 48 };

// `packet` starts at the Layer 3 header. Nothing if it ends inside a header that the key needs. PTP, which
// only its ports give away, gets its reason and sub-reason in the record here.
std::optional<lpts_hash_key_params_t> lpts_form_hash_key_from_packet(bytes_view packet,
                                                                     punt_fields_st& fields,
                                                                     lpts_lookup_flags flags);

}  // namespace fwd
