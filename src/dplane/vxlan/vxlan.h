// VXLAN over IPv4 joins a bridge domain to its peers. Each direction is a further pass: one is asked for by
// `check_vxlan_ipv4_ing` (entries.h) and ends in bridging, the other by bridging (l2/bridge/vxlan.cpp) and
// ends in routing.
#pragma once

#include "dplane/replication/kinds.h"
#include "dplane/udp_tunnel.h"
#include "wire/vxlan.h"

namespace fwd {

struct [[gnu::may_alias]] vxlan_encap_hdr_st {
    udp_tunnel_hdr_st outer;
    vxlan_hdr_st vxlan;
};
static_assert(sizeof(vxlan_encap_hdr_st) == 36);

void vxlan_decap_processing_ipv4(env_t env);

// The tail step and the pass.
void vxlan_encap_tail_processing(env_t env);
void vxlan_encap_second_pass_processing(env_t env);

// A flood without an IP group: a copy for each endpoint.
struct vxlan_copies {
    static constexpr rep_feature_id_e id = REP_VNIOLE;
    u32 sxid;
    u32 evpn_esi;
    u32 hash;
    u32 uidb_stats_p;
    internal_qos_info_st internal_qos_info;
    u8 ing_shg;
    bool chk_df;

    bool resume(env_t env) const;
    bool admits(env_t env, u8 state) const { return l2fld_shg_valid(env, ing_shg, state); }
    void forward(env_t env, u32 bd_id, u16 copy) const;
};

}  // namespace fwd
