// The end of the ingress stage for a packet to a group: whether its route accepts it, and the fabric header
// with which it goes, once, to every card that has receivers.
#pragma once

#include "dplane/multicast/route.h"
#include "npu/fabric.h"
#include "npu/transmit.h"

namespace fwd {

// Begins the header in `packet_rewrite`, and answers the frame of the packet behind it.
FWD_INLINE transmit_st start_multicast_frame(env_t env, u32 input_ifhandle, const u8* packet, u32 length) {
    fabric_hdr_st& fab = start_fabric_header(env, env->fabric_rewrite(), fab_f::mc::layout)
                             .set(fab_f::multicast_flag, 1)
                             .set(fab_f::mc::input_if_handle, input_ifhandle);
    plat_fab_hdr_write_qos_info(env, fab);
    return {fabric_bytes(fab, fab_f::mc::layout), {}, packet, length};
}

// The route's own reasons to drop or punt whatever it gets.
template <class Family>
func_rc_e ipmc_ingress_route_drop_bacl(const routed_multicast<Family>& packet);

// For a route that asks for more than the right interface, or a packet that came by another.
template <class Family>
func_rc_e l3_ing_process_ipmc_fwd_chain_slow(const routed_multicast<Family>& packet, transmit_st& frame);

template <class Family>
FWD_INLINE func_rc_e ipmc_ingress(const routed_multicast<Family>& packet) {
    using f = ipmc_route_st;
    const auto& [env, ip, ip_len, route] = packet;
    if (any_set(route, f::bacl_check, f::drop_flag) && ipmc_ingress_route_drop_bacl(packet)) [[unlikely]]
        return RC_PKT_DISPOSED;

    const u32 ifhandle = env->ing_uidb[ing_l3_f::uidb_ifhandle];
    transmit_st frame = start_multicast_frame(env, ifhandle, start_of(ip), ip_len);
    env->fabric_rewrite()
        .set(fab_f::nph_type, Family::nph_multicast)
        .set(fab_f::multicast_group, route[f::mgid])
        .set(fab_f::fgid, route[f::fgid])
        .set(fab_f::rbh, env->l3_raw_hash)
        .set(fab_f::mc::vrf, env->ing_uidb[ing_l3_f::table_id])
        .set(fab_f::mc::raw_hash, env->l3_raw_hash);

    const bool plain = route[f::rpf_id] == ifhandle && !packet.is_watched() &&
                       !any_set(route, f::accept_check, f::mvpn_encap, f::mvpn_tunnel);
    if (!plain && l3_ing_process_ipmc_fwd_chain_slow(packet, frame)) [[unlikely]]
        return RC_PKT_DISPOSED;
    return transmit(env, frame, DISP_TO_FAB);
}

}  // namespace fwd
