#include "vek/plain/egress.h"

#include <utility>

#include "dplane/family.h"
#include "dplane/ip/egress/unicast.h"
#include "npu/flow_hash.h"
#include "npu/route.h"
#include "vek/plain/gre.h"
#include "vek/plain/srv6.h"

namespace fwd {

namespace {

// The leaf of the packet's memo, where that holds for its destination in the fabric header's VRF, as the
// egress stage's lookup takes it. Null if it does not.
template <class Family>
FWD_INLINE const ip_ufib_leaf_st* held_leaf(const vek_vnet_buffer_st& memo, const fabric_hdr_st& fab,
                                            const typename Family::address& destination) {
    using forward_memo = lookup_memo<Family, memo_slot::forward>;
    const ip_ufib_leaf_st* const leaf = memo_leaf(memo);
    return leaf && forward_memo::holds(memo, fab[fab_f::uni::vrf], destination) ? leaf : nullptr;
}

// The packet behind its fabric header, which the egress stage takes up as it does: whole, and for IPv6 with
// its extension headers as `chain` says. Null if it is not.
template <class Family>
FWD_INLINE const typename Family::header* whole_packet(env_view env, ipv6_chain& chain) {
    const auto* const ip =
        header_in<typename Family::header>(env->bytes_from(env->pkt_start + fab_f::uni::layout.length));
    if (!ip) return nullptr;
    if constexpr (Family::is_v6) {
        if (!ipv6_ext_hdr_found(env, *ip, chain)) return nullptr;
    } else {
        if (!ipv4_is_whole(env, *ip)) return nullptr;
    }
    return ip;
}

// What the egress stage takes up of the packet `ip` behind the fabric header `fab` before its walk: the class
// of service, the network header, the VRF and, for IPv6, the upper layer that `chain` found.
template <class Family>
FWD_INLINE void take_up(env_t env, const fabric_hdr_st& fab, const typename Family::header& ip,
                        const ipv6_chain& chain) {
    plat_fab_hdr_init_internal_qos_egr(env, fab);
    env->network_start = env->writable(start_of(ip));
    env->vrf_id = fab[fab_f::uni::vrf];
    if constexpr (Family::is_v6) ipv6_ext_hdr_note(env, ip, chain);
}

// Whether the egress of the packet, at the start of the egress stage, is plain; it is then sent.
template <class Family>
FWD_INLINE bool sent_plainly(env_t env, vlib_buffer_t& buffer, plain_egress& way) {
    const fabric_hdr_st& fab = received_fabric_header(env_view{env});
    if (fab[fab_f::critical_inject]) return false;
    ipv6_chain chain{};
    const auto* const ip = whole_packet<Family>(env, chain);
    if (!ip) return false;
    const ip_ufib_leaf_st* const leaf = held_leaf<Family>(env->metadata(), fab, ip->dst);
    if (!leaf) return false;
    if ((*leaf)[leaf_f::srv6_func_valid]) {
        segment_list segments;
        if (!finds_srv6_head_end<Family>(env, std::as_const(buffer), *ip, *leaf, fab, segments, way))
            return false;
        take_up<Family>(env, fab, *ip, chain);
        send_by_srv6_head_end<Family>(env, buffer, env->writable(*ip), segments, fab, way);
        return true;
    }
    const txadj_fields_st* const adjacency =
        plain_egress_adjacency<Family>(*leaf, env->metadata().fwd_leaf_index, carried_members(fab));
    if (adjacency && is_tunnel(*adjacency)) {
        plain_tunnel_way tunnel;
        bool held;
        if (!finds_through_tunnel<Family>(env, std::as_const(buffer), *ip, *adjacency, tunnel, held, way))
            return false;
        take_up<Family>(env, fab, *ip, chain);
        send_through_tunnel<Family>(env, buffer, env->writable(*ip), tunnel, held, way);
        return true;
    }
    if (!adjacency ||
        !find_plain_egress<Family>(env, buffer, start_of(*ip), *adjacency, ip->packet_length(), 0, way))
        return false;
    take_up<Family>(env, fab, *ip, chain);
    send_plain_egress<Family>(env, buffer, env->writable(start_of(*ip)), way);
    return true;
}

}  // namespace

template <class Family>
bool plain_egress_packets::forward(env_t env, vlib_buffer_t& buffer, u32 index) {
    vek_vnet_buffer_st& metadata = vek_buffer(buffer);
    cross_fabric(metadata);
    start_packet(env, buffer);
    plain_egress way;
    if (!sent_plainly<Family>(env, buffer, way)) {
        metadata.disposition = DISP_TO_FAB;
        return false;
    }
    return way.to_traffic_manager ? sent_.to_traffic_manager(index) : sent_.to_port(index, way.hw_index);
}
template bool plain_egress_packets::forward<ipv4_family>(env_t, vlib_buffer_t&, u32);
template bool plain_egress_packets::forward<ipv6_family>(env_t, vlib_buffer_t&, u32);

}  // namespace fwd
