/*
 * Settles what ipmc_ingress leaves to the slower path: the route's own drop and punt flags, then
 * the reverse path, watched packets and the MVPN step. ipmc_ingress calls
 * ipmc_ingress_route_drop_bacl first, and l3_ing_process_ipmc_fwd_chain_slow once the fabric
 * header is begun. RC_SUCCESS, which is zero, lets it go on to transmit; a non-zero answer means
 * that the packet is dealt with and must not be sent.
 */
#include "dplane/multicast/decision.h"

#include "dplane/ingress_drop.h"
#include "dplane/multicast/mvpn.h"
#include "dplane/punt/multicast.h"
#include "npu/interface_index.h"
#include "npu/tail.h"

namespace fwd {

namespace {

using route_f = ipmc_route_st;

// A bidirectional route accepts from a set of interfaces, in place of one. Those of the first block of
// indexes are in every set.
template <class Family>
func_rc_e ipmc_ing_check_bidir(const routed_multicast<Family>& packet) {
    constexpr str_numbers_en sets = Family::multicast_bidir_sets;
    const u16 uidb_index = packet.env->baf[baf_f::uidb_index];
    if (!(uidb_index & ipmc_bidir_key_st::uidb_mask) ||
        packet.template in_interface_set<sets>(packet.route[route_f::parent_mli], uidb_index))
        return RC_SUCCESS;
    return packet.drop_for_rpf();
}

template <class Family>
func_rc_e check_reverse_path(const routed_multicast<Family>& packet) {
    const u32 ifhandle = packet.env->ing_uidb[ing_l3_f::uidb_ifhandle];
    if (packet.route[route_f::rpf_id] == ifhandle) return RC_SUCCESS;

    // Handle 0 becomes index 0 without a conversion, so it still reaches signal_needed; a non-zero
    // handle without an index gives an empty optional, which is dropped before the dereference.
    const std::optional<u16> uidb_index = ifhandle ? uidb_index_of(ifhandle) : 0;
    if (!uidb_index || !packet.signal_needed(*uidb_index)) return packet.drop_for_rpf();
    packet.count_on_route(ROUTE_PUNTED);
    packet.count_rpf_signal();
    return punt_process_ipmc_do_all_but_fwd_ing<Family>(packet.env);
}

}  // namespace

template <class Family>
func_rc_e ipmc_ingress_route_drop_bacl(const routed_multicast<Family>& packet) {
    // Tested first, so a route that also has bacl_check drops. Past this point bacl_check is what
    // led here, and only the interface's mcast_bacl is left to ask.
    if (packet.route[route_f::drop_flag]) {
        packet.count_on_route(ROUTE_DROPPED);
        return l3_ing_drop(packet.env, counter::ip_multicast_route_drop_flag_enabled);
    }
    if (!packet.env->ing_uidb[Family::ing::mcast_bacl]) return RC_SUCCESS;
    packet.count_on_route(ROUTE_PUNTED);
    return punt_process_ipmc_do_all_ing(packet.env, packet.ip);
}

template <class Family>
func_rc_e l3_ing_process_ipmc_fwd_chain_slow(const routed_multicast<Family>& packet, transmit_st& frame) {
    if (packet.route[route_f::accept_check] ? ipmc_ing_check_bidir(packet) : check_reverse_path(packet))
        return RC_PKT_DISPOSED;
    // Only switches tail processing on; run() in ingress.cpp performs it later, so a watched
    // packet counts as ROUTE_PUNTED and can still go to the fabric.
    if (packet.is_watched()) {
        enable_tail_processing(packet.env, tail_proc_ipmc_do_all_fwd);
        packet.count_on_route(ROUTE_PUNTED);
    }
    if (!any_set(packet.route, route_f::mvpn_encap, route_f::mvpn_tunnel)) return RC_SUCCESS;
    return l3_ing_process_ipmc_fwd_chain_mvpn(packet, frame);
}

#define INSTANCES(F)                                                             \
    template func_rc_e ipmc_ingress_route_drop_bacl(const routed_multicast<F>&); \
    template func_rc_e l3_ing_process_ipmc_fwd_chain_slow(const routed_multicast<F>&, transmit_st&);
FWD_FOR_EACH_FAMILY(INSTANCES)
#undef INSTANCES

}  // namespace fwd
