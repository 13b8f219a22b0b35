// What both stages know of a multicast route: its counters, and its sets of interfaces.
#pragma once

#include "dplane/replication/route_search.h"
#include "npu/drop.h"

namespace fwd {

inline constexpr u32 ipmc_fabric_length = fab_f::mc::layout.length;

// The pairs of a route, counted from its `base_stats_ptr` in bytes of IP.
enum ipmc_route_stats_e : u32 {
    ROUTE_RECEIVED,
    ROUTE_AT_EGRESS,
    ROUTE_PUNTED,
    ROUTE_DROPPED,
    ROUTE_NOT_FORWARDED
};

// A packet and the route that it has found.
template <class Family>
struct routed_multicast {
    env_t env;
    typename Family::header& ip;
    u32 ip_len;
    const ipmc_route_st& route;

    FWD_INLINE void count_on_route(ipmc_route_stats_e pair) const {
        count_pair(env, route[ipmc_route_st::base_stats_ptr] + pair, ip_len);
    }

    packet_disposed drop(counter why) const {
        count_on_route(ROUTE_DROPPED);
        return drop_packet(env, why);
    }

    packet_disposed drop_for_rpf() const { return drop(Family::multicast_fail_rpf_drop); }

    // The control plane learns from such a packet that its source is to be found elsewhere.
    void count_rpf_signal() const { count_drop(env, Family::multicast_fail_rpf_punt); }

    // The control plane wants a copy of what the route forwards.
    bool is_watched() const {
        return any_set(route, ipmc_route_st::rpf_sig, ipmc_route_st::for_us, ipmc_route_st::punt_if_fwd);
    }

    // Whether it wants to hear of a packet that came in by this interface, against the reverse path.
    bool signal_needed(u16 uidb_index) const {
        return in_interface_set<Family::multicast_nrpf_sets>(route[ipmc_route_st::mli], uidb_index);
    }

    template <str_numbers_en Sets>
    static bool in_interface_set(u32 mli, u16 uidb_index) {
        using key_f = ipmc_nrpf_key_st;
        const u32 bit = uidb_index & ~key_f::uidb_mask;
        const auto* const set =
            hash_find<Sets>(key_f{}.set(key_f::mli, mli).set(key_f::uidb_index, uidb_index - bit));
        return set && (*set)[ipmc_nrpf_res_st::bitmap][bit / 8] >> bit % 8 & 1;
    }
};

}  // namespace fwd
