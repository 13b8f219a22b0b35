// Bridge domains.
//
//     cp_bridge bridge(cp, 7);
//     cp_xid& a = bridge.add(port0);      // learning, and a member of the flood
//     bridge.add(port1, 1);               // in split-horizon group 1
//     bridge.add_static(mac, a);
//     bridge.add_vxlan(5, parse_ipv4("192.0.2.1"), {parse_ipv4("198.51.100.1")});
#pragma once

#include <deque>

#include "controlplane/circuits.h"
#include "tables/bridge/logical.h"
#include "tables/mac/logical.h"

namespace fwd {

using bd_log_f = hvx_l2_np_ttf_bd_res_st;

class cp_bridge {
public:
    // It learns, and forgets after five minutes.
    cp_bridge(control_plane& cp, u32 id);

    cp_xid& add(cp_interface& circuit, u8 split_horizon_group = 0);
    // A port of any other kind.
    cp_xid& add(cp_xid port, u8 split_horizon_group = 0);

    // By the mailbox. `entry` holds what is special about the address.
    void add_static(const mac_addr_t& mac, const cp_xid& port, hvx_l2_np_ttf_fib_res_st entry = {});
    void remove_static(const mac_addr_t& mac);

    // A VXLAN segment, whose floods go to each far end by a copy of its own. The far ends are found by
    // routes of VRF 0.
    cp_xid& add_vxlan(u32 vni, be32 source, const std::vector<be32>& far_ends);

    // Gives the domain a routed interface with that address.
    cp_interface& add_router(const mac_addr_t& mac);

    cp_entry<HVY_TID_BD> domain;

private:
    void post(const mac_addr_t& mac, bool add, const hvx_l2_np_ttf_fib_res_st& entry);

    control_plane& cp_;
    std::deque<cp_xid> ports_;
    std::vector<u8> flood_states_;
};

}  // namespace fwd
