// What the offloaded OAM protocols share: their clock, their counters and the checksum of the packets that
// they build.
#pragma once

#include "npu/env.h"
#include "npu/timestamp.h"
#include "wire/ip.h"

namespace fwd {

// Seconds in the top 20 bits, and in the low 12 the steps of 2^18 ns within the second (0 to 3814).
inline u32 offload_time() {
    const timestamp_st now = timer_get_timestamp();
    return now.seconds * 4096 + now.nanoseconds / 262'144;
}

// A session's counter pair counts events in its first word alone.
FWD_INLINE void count_event(env_t env, u32 stats_ptr) {
    if (stats_ptr < env->stats.dual.size()) env->stats.dual.data()[stats_ptr].byte_count += 1;
}

// The UDP checksum behind an IPv4 or IPv6 header, over `length` bytes of datagram; 0 goes as 0xffff.
template <class Header>
void set_udp_checksum(const Header& ip, udp_hdr_st& udp, u16 length) {
    u8 pseudo[sizeof ip.src * 2 + 4] = {};
    std::memcpy(pseudo, &ip.src, sizeof ip.src);
    std::memcpy(pseudo + sizeof ip.src, &ip.dst, sizeof ip.dst);
    store_be<u16>(pseudo + sizeof pseudo - 4, length);
    pseudo[sizeof pseudo - 1] = IP_PROTO_UDP;
    udp.checksum.set(0);
    const u16 sum = internet_checksum({start_of(udp), length}, ones_complement_sum(pseudo));
    udp.checksum.set(sum ? sum : 0xffff);
}

}  // namespace fwd
