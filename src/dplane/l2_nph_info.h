// What the step that took a frame in tells the step that finds its destination, for the fabric header.
#pragma once

#include "base/types.h"

namespace fwd {

struct l2_nph_info_st {
    bool mrouter : 1;
    bool evpn_edge2core : 1;
    bool evpn_core2edge : 1;
    bool evpn_mcast_label : 1;
    bool evpn_etree_leaf : 1;
    bool evpn_from_bvi : 1;
    bool vpls_lsm : 1;
    bool vpls_lsm_bud : 1;
    bool pwhe_l2 : 1;
    bool dhcp_req : 1;
    bool is_ipiw : 1;
    bool control_word : 1;
    bool snoop_control_pkt : 1;
    bool dhcp_reply : 1;
    u32 ext_info;  // by those flags: the segment's label, the tree's label, or the head-end's port
};

}  // namespace fwd
