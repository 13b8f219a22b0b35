// Interfaces count their frames by the kind of destination, in either direction.
#pragma once

#include "npu/statistics.h"
#include "wire/ethernet.h"

namespace fwd {

// The frame's pair, from the interface's `stats_p`.
FWD_INLINE u32 cast_class(const mac_addr_t& destination) {
    return !is_group_mac(destination)     ? STATS_IF_LAYER2_UCAST_INPUT_CNT
           : destination == broadcast_mac ? STATS_IF_LAYER2_BCAST_INPUT_CNT
                                          : STATS_IF_LAYER2_MCAST_INPUT_CNT;
}

}  // namespace fwd
