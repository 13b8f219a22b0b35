// Leaving a multicast VPN's core at egress. The outer headers stay where they are, and are stepped over.
#include "dplane/entries.h"
#include "dplane/multicast/egress.h"
#include "dplane/multicast/mvpn.h"
#include "dplane/punt/multicast.h"
#include "dplane/qos/initial.h"
#include "npu/tail.h"

namespace fwd {

namespace {

// Of all the cards that get the packet, only the VRF's own may punt it.
template <class Family>
bool is_mlc(u16 vrf_id) {
    using key_f = mvpn_mlc_key_st;
    // The presence of an entry for the VRF is the whole answer; nothing in the entry is read.
    return hash_find<Family::mvpn_core_trees>(key_f{}.set(key_f::vrf_id, vrf_id));
}

// The tail step is first enabled, then run at once, so the copy is taken here and the caller stays
// free to forward the packet or dispose of it.
template <class Family>
void punt_copy(const routed_multicast<Family>& packet) {
    packet.count_on_route(ROUTE_PUNTED);
    enable_tail_processing(packet.env, tail_proc_ipmc_do_all_fwd);
    do_tail_processing(packet.env, pipeline::mvpn_egr);
}

}  // namespace

void process_mvpn_decap(env_t env, u32 mvpn_decap_ptr, u32 ip_len) {
    const mvpn_decap_res_st* const decap = table_entry<MVPN_DECAP_STR>(mvpn_decap_ptr);
    if (!decap) {
        drop_packet(env, counter::drop_due_to_invalid_table_content);
        return;
    }
    // Counted ahead of the check on the headers, so a malformed core packet still shows on its
    // tunnel.
    count_pair(env, (*decap)[mvpn_decap_res_st::tunnel_stat_ptr], ip_len);

    u8* const packet = env->pkt_start + ipmc_fabric_length;
    const mdt_hdr_st* const core = sound_core_packet(packet, env->length_from(packet));
    if (!core) {
        drop_packet(env, counter::mvpn_decap_sanity_failed);
        return;
    }
    // Must be set before the call below, which finds the inner packet by stepping over this many
    // bytes.
    env->ipmc_rep_data.decap_size = sizeof *core;
    core->holds_ipv6() ? route_decapsulated<ipv6_family>(env) : route_decapsulated<ipv4_family>(env);
}

template <class Family>
void route_decapsulated(env_t env) {
    auto* const ip = header_in<typename Family::header>(env->bytes_from(multicast_packet(env)));
    // A missing header is tested first because its TTL could not be read. A TTL of 0 has to stop
    // here, since the decrement would wrap it to 255.
    if (!ip || ip->ttl == 0) {
        drop_packet(env, !ip ? counter::mvpn_decap_sanity_failed : Family::multicast_egress_ttl_exhausted);
        return;
    }
    ip->decrement_ttl();
    fabric_hdr_st& fab = received_fabric_header(env);
    // From here on the class of service is that of the customer's packet, not of the core header
    // that carried it.
    env->internal_qos_info = initial_internal_qos(ip->traffic_class(), false);
    plat_fab_hdr_write_qos_info(env, fab);
    ipmc_egr_part1<Family>(env, fab[fab_f::mc::vrf2], DECAP_VRF, ipmc_egr_type_e::decap);
}

// RC_SUCCESS tells the caller to go on forwarding; any other result means that the packet is
// already disposed of. The drop flag outranks the punt flag, and both outrank the reverse path
// check.
template <class Family>
func_rc_e process_mvpn_decap_flags(const routed_multicast<Family>& packet, u16 vrf_id) {
    using f = ipmc_route_st;
    const auto& [env, ip, ip_len, route] = packet;
    env->output_ifh = 0;
    packet.count_on_route(ROUTE_RECEIVED);
    if (route[f::drop_flag]) return packet.drop(counter::ip_multicast_route_drop_flag_enabled);

    if (route[f::punt]) {
        if (!is_mlc<Family>(vrf_id)) return packet.drop(Family::multicast_punt_not_mlc_mnp);
        packet.count_on_route(ROUTE_PUNTED);
        return punt_process_ipmc_do_all_egr<Family>(env);
    }

    // The id in the fabric header was written by leave_tree at ingress, from the tunnel's decap
    // entry. Equality means that the packet came by the tree that this route expects.
    if (route[f::rpf_id] == received_fabric_header(env)[fab_f::mc::rpf_id]) {
        if (packet.is_watched() && is_mlc<Family>(vrf_id)) punt_copy(packet);
        return RC_SUCCESS;
    }
    if (!is_mlc<Family>(vrf_id)) return packet.drop(Family::mvpn_rpf_failed_but_not_mlc);
    if (!packet.signal_needed(0)) return packet.drop_for_rpf();  // interface 0 stands for the core
    packet.count_rpf_signal();
    // Not counted as a route drop: the copy goes up and the packet itself ends here.
    punt_copy(packet);
    return RC_PKT_DISPOSED;
}

#define INSTANCES(F)                            \
    template void route_decapsulated<F>(env_t); \
    template func_rc_e process_mvpn_decap_flags(const routed_multicast<F>&, u16);
// The templates are declared in mvpn.h but defined here, so other units can link only to the
// families instantiated by this line.
FWD_FOR_EACH_FAMILY(INSTANCES)
#undef INSTANCES

}  // namespace fwd
