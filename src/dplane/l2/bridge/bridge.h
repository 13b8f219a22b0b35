// Bridging: a frame enters a bridge domain by one of its ports, and leaves by the port where its destination
// has been seen, by the ports that have joined its group, or by all. The way in for other folders is
// `vpls_ing_part2`, in dplane/entries.h.
#pragma once

#include "dplane/l2/circuit/egress.h"
#include "dplane/l2_nph_info.h"
#include "tables/global/physical.h"
#include "tables/mac/physical.h"

namespace fwd {

using bd_f = bridge_domain_results_st;
using bd_ext_f = bridge_domain_ext_results_st;
using notify_config_f = global_cfg_entry_st::mn;

// As an entry's generation: whatever the port's is.
inline constexpr u8 any_learn_key = 255;

inline const global_cfg_entry_st& mac_notify_config() {
    return *table_entry<GLOBAL_CFG_STR>(MAC_NOTIFY_INDEX);
}

// ---- The ingress stage. `src_xid` and `bd` are the frame's.

void vpls_ing_racetrack(env_t env);
void vpls_ing(env_t env);
void l2_ctrl_fwd_vpls(env_t env);

struct bridged_frame {
    u32 hash;
    u32 bd_id;
    u32 raw_sxid;
    l2_nph_info_st info;
};

inline bool is_group_frame(env_t env) { return env->flags.l2bcast || env->flags.l2mcast; }

// Begins the fabric header with what every bridged frame has.
FWD_INLINE fabric_hdr_st& start_bridge_header(env_t env, nph_type_e type, const bridged_frame& frame) {
    return start_l2_header(env, type, frame.hash)
        .set(fab_f::l2::shg_rackid, env->src_xid[xid_f::shg])
        .set(fab_f::l2::bd_id, frame.bd_id)
        .set(fab_f::l2::sxid, frame.raw_sxid);
}

// snooping.cpp. It sets `to_group` for a frame that only the members of its group are to get.
func_rc_e vpls_ing_snoop(env_t env, bridged_frame& frame, bool& to_group);
// Says whether the frame is a DHCP request or reply: the bridge sends those only where they are trusted.
l2_nph_info_st dhcp_marks(env_t env);

// flood.cpp. The second answers RC_SUCCESS for a frame that is to be flooded after all.
void vpls_ing_flood(env_t env, bridged_frame frame);
func_rc_e vpls_ing_l2mcast(env_t env, bridged_frame& frame);

// vxlan.cpp. Both ask for the pass that encapsulates; the second answers whether it has.
void bridge_to_vxlan(env_t env, const bridged_frame& frame, const l2_ufib_st& destination);
bool flood_to_vxlan(env_t env, const bridged_frame& frame, bool bvi_copy);

// ---- The egress stage

void vpls_egr_uni(env_t env);
void vpls_egr_fld(env_t env);
template <class Family>
void l2mc_egr(env_t env);

// Sends the frame behind the fabric header out of one port. `member` is that of a flood's copy.
void send_to_bridge_port(env_t env, l2_exit exit, u32 raw_dxid,
                         const bridge_domain_member_st* member = nullptr);

// Into the pseudowire `dst_xid`, by its own label and paths.
void replicate_into_pseudowire(env_t env);

}  // namespace fwd
