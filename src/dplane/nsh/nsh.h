// Service chains: the router forwards NSH packets, carried in VXLAN-GPE over IPv4, from one service function
// to the next. A packet joins a chain by a routing policy, or arrives on one at an address of the router
// (`nsh_process_ipv4_ing_forus`, in entries.h). Either fills `env->nsh`, and leaves the rest to the tail
// step.
#pragma once

#include "dplane/udp_tunnel.h"
#include "wire/nsh.h"
#include "wire/vxlan.h"

namespace fwd {

struct [[gnu::may_alias]] vxlan_gpe_nsh_md1_hdr_st {
    udp_tunnel_hdr_st outer;
    vxlan_hdr_st gpe;
    nsh_hdr_md_type_one_st nsh;
};
static_assert(sizeof(vxlan_gpe_nsh_md1_hdr_st) == 60);

// Sends the packet to its next service function, or routes what it carries where the chain ends.
void nsh_tail_processing(env_t env);

}  // namespace fwd
