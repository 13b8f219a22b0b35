// The follow-up of a timing packet: one punt of the packet for each egress time that the list holds, each
// with that time and its signature in front. Nothing in the system calls it yet: the caller collects the
// list, fills the record as for any IPv4 ingress punt, and leaves the punt's priority and destination in the
// buffer's metadata.
#pragma once

#include "dplane/punt/punt.h"

namespace fwd {

// The feature payload of each copy, in host order.
struct punt_ts_st {
    u32 pkt_ctx;   // the signature of the entry
    u32 rtc_sec;   // of its egress time
    u32 rtc_nano;  // of now
    u32 mac_nano;  // of its egress time
};
static_assert(sizeof(punt_ts_st) == 16);

struct follow_up_pkt_type {
    static constexpr size_t entries = 16;
    static constexpr u8 valid_bit = 1;
    // An egress time: the two low bits of its second above 30 bits of nanoseconds.
    static constexpr unsigned seconds_low_shift = 30;
    static constexpr u32 nanoseconds_mask = (u32{1} << seconds_low_shift) - 1;

    std::array<u8, entries> f_str;  // `valid_bit` of each: the entry is valid
    // The egress time and the signature.
    std::array<std::array<u32, 2>, entries> f_str1;
};
static_assert(sizeof(follow_up_pkt_type) == 144);

// The packet is consumed, whatever happens; `keep_gpm` is clear afterwards.
void punt_followup_ipv4_ing(env_t env, punt_fields_st& fields, punt_ts_st& punt_ts,
                            const follow_up_pkt_type& follow_up_pkt);

}  // namespace fwd
