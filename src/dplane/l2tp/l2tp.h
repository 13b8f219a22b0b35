// The router as an L2TP access concentrator: a subscriber's PPP frames arrive in PPPoE on a cross-connected
// interface, and travel to and from the network server (LNS) in a session of an L2TPv2 tunnel. The way in
// from the server is `process_l2tpv2_tunnel_ipv4_ing`, in entries.h.
#pragma once

#include "lookup/hash/search.h"
#include "npu/drop.h"
#include "tables/subscriber/physical.h"

namespace fwd {

using l2tp_f = l2tp_sid_leaf_type;

// By the tunnel id in the upper half and the session id in the lower. Null if the packet has been dropped.
inline const l2tp_sid_leaf_type* find_l2tp_session(env_t env, u32 ids) {
    using key_f = l2tp_sid_leaf_key_type;
    const l2tp_sid_leaf_type* const session = hash_find<L2TP_STR>(key_f{}.set(key_f::l2tp_sid_tid, ids));
    if (session && (*session)[l2tp_f::valid]) return session;
    drop_packet(env, counter::entry_not_found_in_l2tp_session_table);
    return nullptr;
}

// ---- Upstream. The circuit's other features lie between the two parts, and see the subscriber's frame.

struct l2tp_upstream {
    const l2tp_sid_leaf_type* session;  // null if the packet has been dropped
    u8 tos;
};

l2tp_upstream l2tp_ing_bng_lac_part_1(env_t env);
packet_disposed l2tp_ing_bng_lac_part_2(env_t env, l2tp_upstream frame);

// ---- Downstream, at the egress stage

void l2tpv2_disp_egr_xc_ac_vpdn(env_t env);

}  // namespace fwd
