// The flows by which the router's own traffic is admitted, policed and delivered:
//
//     cp_lpts lpts(cp);
//     lpts.add(lpts_flow(LPTS_L3PROTO_IPV4, IP_PROTO_TCP, 179), lpts.deliver(PRIORITY_HIGH));
//     lpts.add(lpts_flow(LPTS_L3PROTO_IPV6), lpts.discard());
#pragma once

#include <set>

#include "controlplane/control_plane.h"
#include "wire/ip.h"

namespace fwd {

// Of any VRF, interface and address; of any protocol or local port where that is 0. More can be set.
lpts_hash_key_params_t lpts_flow(lpts_l3_proto_en family, u8 protocol = 0, u16 local_port = 0);

// It owns the key-select table, so a control plane has only one.
class cp_lpts {
public:
    explicit cp_lpts(control_plane& cp) : cp_(cp) {}

    // Results, each with counters of its own: a pair for its packets, and the next for those policed.
    lpts_result_log_t deliver(punt_priority priority = PRIORITY_MEDIUM);
    lpts_result_log_t discard();

    // Also puts the flow's mask into its chain.
    void add(const lpts_hash_key_params_t& flow, const lpts_result_log_t& result);

private:
    struct chain {
        std::set<u32, std::greater<>> masks;
        std::vector<u32> nodes;  // the head first
    };

    control_plane& cp_;
    std::map<u32, chain> chains_;  // by their heads
    u32 next_node_ = lpts_chain_head(LPTS_HASH_TABLE_TYPE_BFD, LPTS_PA_FLOW_ID_MAX);
};

}  // namespace fwd
