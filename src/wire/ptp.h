// The messages of the precision time protocol (IEEE 1588).
#pragma once

#include "base/types.h"

namespace fwd {

enum ptp_message_e : u8 {
    PTP_SYNC = 0,
    PTP_DELAY_REQ = 1,
    PTP_DELAY_RESP = 9,
    PTP_ANNOUNCE = 11,
    PTP_SIGNALING = 12,
};

constexpr ptp_message_e ptp_message_type(u8 first_byte) { return ptp_message_e(first_byte & 0xf); }

}  // namespace fwd
