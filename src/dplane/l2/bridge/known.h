// What the bridging step asks of a frame's addresses as the table knows them, over the records that it
// reads: whether the source is to be learnt, and whether the destination's entry and port still hold. The
// step judges by these, at both ends of the fabric, and so does the pass that forwards the plain frame in
// one go (vek/plain/bridge.h), which reads the same records in place.
#pragma once

#include "dplane/l2/bridge/bridge.h"
#include "dplane/l2/bridge/learning.h"
#include "npu/env_view.h"

namespace fwd {

// Goes on with the pre-lookup's search where it ran for this frame; a frame injected, sent round again or
// bridged by another way begins its own.
FWD_INLINE mac_search search_for(env_view env, u32 bd_id, const mac_addr_t& mac,
                                 memaddr_t vek_vnet_buffer_st::*likely) {
    const vek_vnet_buffer_st& memo = env.metadata();
    if (memo.plu_flags & PLU_L2) [[likely]]
        return mac_search(bd_id, mac, memo.*likely);
    return mac_search(mac_key(bd_id, mac));
}

// A circuit whose DHCP, IGMP or MLD the bridge looks into.
FWD_INLINE bool snoops(const uidb_ing_st& circuit) {
    return any_set(circuit, ing_l2_f::dhcp_snoop_en, ing_l2_f::igmp_snoop_en, ing_l2_f::mld_snoop_en);
}

// ---- The source, `known` as the table has it

// Learnt here, on this port, in both generations, and not yet due a refresh at `now` (mac_clock).
FWD_INLINE bool is_up_to_date(const l2_ufib_st& entry, u32 raw_sxid, const bridge_domain_results_st& bd,
                              const xid_result_st& port, u8 now) {
    return entry[mac_f::local] && !any_set(entry, mac_f::static_mac, mac_f::vni) &&
           entry[mac_f::xid] == raw_sxid && entry[mac_f::bd_learn_key] == bd[bd_f::bd_learn_key] &&
           entry[mac_f::xid_learn_key] == port[xid_f::learn_key] && age_of(entry, now) < refresh_age;
}

// A source that is filtered, or unknown and the frame's own destination.
FWD_INLINE bool is_refused_source(const ether_hdr& eth, const std::optional<l2_ufib_st>& known) {
    return known ? (*known)[mac_f::filter] : eth.src == eth.dst;
}

// Whether the table is to be asked about the source: it is new, has moved, or is stale or due a refresh at
// `now`, where both the domain and the port learn.
FWD_INLINE bool asks_to_learn(const std::optional<l2_ufib_st>& known, u32 raw_sxid,
                              const bridge_domain_results_st& bd, const xid_result_st& port,
                              u8 now = mac_clock()) {
    return (!known || !is_up_to_date(*known, raw_sxid, bd, port, now)) && bd[bd_f::learn_en] &&
           port[xid_f::learn_enable];
}

// ---- The destination, by the entry's port `to`

// The entry is from before a flush, or its port is gone. Only its own card can tell that of a port that is
// not global.
FWD_INLINE bool is_outdated(const l2_ufib_st& entry, u32 raw_sxid, const bridge_domain_results_st& bd,
                            const xid_result_st& to) {
    if (!entry[mac_f::static_mac] && entry[mac_f::bd_learn_key] != bd[bd_f::bd_learn_key]) return true;
    if (entry[mac_f::global_xid] && to[xid_f::unbound]) return true;
    const u8 key = entry[mac_f::xid_learn_key];
    return key != any_learn_key && key != to[xid_f::learn_key] &&
           (entry[mac_f::global_xid] || entry[mac_f::xid] == raw_sxid);
}

// The rules that keep a frame from going back towards where it came from.
FWD_INLINE std::optional<counter> horizon_drop(const xid_result_st& from, const xid_result_st& to,
                                               const l2_nph_info_st& info, u32 raw_sxid, u32 raw_dxid) {
    if (from[xid_f::shg] && from[xid_f::shg] == to[xid_f::shg]) return counter::l2_ingress_shg_drop;
    if (raw_sxid == raw_dxid) return counter::l2_ingress_reflection_drop;
    if (info.evpn_mcast_label) {
        if (info.ext_info && info.ext_info == to[xid_f::esi])
            return counter::l2_ingress_dest_xid_esi_filter_drop;
        if (to[xid_f::evpn_flood_block]) return counter::l2_ingress_evpn_output_port_non_df_drop;
    }
    if (to[xid_f::etree_leaf] && (info.evpn_core2edge ? info.evpn_etree_leaf : from[xid_f::etree_leaf]))
        return counter::l2_ingress_etree_leaf_drop;
    return std::nullopt;
}

enum class known_way : u8 {
    fabric,  // behind a unicast fabric header, to the card of the port
    pseudowire,
    bundle,  // likewise, once a member is chosen
    vxlan,
};

FWD_INLINE known_way way_to(const l2_ufib_st& entry, const xid_result_st& to) {
    if (!entry[mac_f::global_xid]) return known_way::fabric;
    if (to[xid_f::pw]) return known_way::pseudowire;
    if (to[xid_f::link_bundle]) return known_way::bundle;
    return to[xid_f::vni] && entry[mac_f::vni] ? known_way::vxlan : known_way::fabric;
}

// The port's generation that the fabric header carries. A global port has none: each card judges it by its
// own record.
FWD_INLINE u8 sent_learn_key(u32 raw_dxid, const l2_ufib_st& entry) {
    return xid_t::of(raw_dxid)[xid_t::global] ? any_learn_key : entry[mac_f::xid_learn_key];
}

// At egress: the port has been flushed since the ingress card learnt the address behind it.
FWD_INLINE bool is_flushed_since(u8 sent_key, const xid_result_st& to) {
    return sent_key != any_learn_key && sent_key != to[xid_f::learn_key];
}

}  // namespace fwd
