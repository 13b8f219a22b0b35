// MAC notifications: every change of the table goes to every card, this one included.
#include "dplane/l2/bridge/bridge.h"
#include "dplane/l2/bridge/learning.h"
#include "npu/tail.h"

namespace fwd {

namespace {

using mn_f = fab_f::mn;
using tunnel_f = struct mac_f::service;

constexpr u8 ipc_mac_notify = 1;

// A message from the fabric cannot remove a static address. A missing entry is counted and
// otherwise harmless, so a repeated deletion changes nothing.
counter apply_delete(locked_mac& place) {
    if (!place.old) return counter::l2_mac_notify_delete_no_entry;
    if ((*place.old)[mac_f::static_mac]) return counter::l2_mac_notify_static_mac_delete_attempted;
    place.erase();
    return counter::l2_mac_notify_delete;
}

// A port that is not global has its generation on its own card, and counts its addresses there.
l2_ufib_st entry_of_message(const fabric_hdr_st& message, const xid_result_st& port,
                            const bridge_domain_results_st& bd) {
    // The port and bridge domain as read on this card give the base of the entry. The message then
    // adds what the sender knows: the security settings, the EVPN mark and the tunnel endpoint.
    l2_ufib_st entry = entry_behind(message[mn_f::sxid], port, bd);
    entry.set(mac_f::mac_secure_enable, message[mn_f::mac_secure_enable])
        .set(mac_f::mac_secure_actions, message[mn_f::mac_secure_actions])
        .set(mac_f::thresh_mac_secure, message[mn_f::thresh_mac_secure])
        .set(mac_f::evpn_local_lrn, message[mn_f::evpn_local_lrn])
        .set(mac_f::holds_port_count, entry[mac_f::global_xid]);
    // For a port that is not global the sender's learn key is taken over, so that a later message
    // with another key shows up in update_known as a flush of the port.
    if (!entry[mac_f::global_xid]) entry.set(mac_f::xid_learn_key, message[mn_f::learn_key]);
    if (port[xid_f::vni])
        entry.set(mac_f::vni, 1)
            .set(tunnel_f::tnnl_dip, message[mn_f::tnnl_dip])
            .set(tunnel_f::tnnl_vrf, message[mn_f::tnnl_vrf]);
    return entry;
}

// Needs `place.old` to be set and its lock to be held. Static entries are left untouched.
counter update_known(env_t env, locked_mac& place, const l2_ufib_key_st& key, l2_ufib_st entry) {
    const l2_ufib_st& old = *place.old;
    const auto differs = [&](auto field) { return old[field] != entry[field]; };
    if (old[mac_f::static_mac]) return counter::l2_mac_notify_static_mac_update_attempted;

    // The order matters: a flush explains a change before a move does. With the same bridge domain
    // key, port 5 becoming 9 is a move only if port 5 was not flushed. The same port with learn
    // key 3 becoming 4 is a port flush, and no difference at all is a refresh.
    const counter outcome = differs(mac_f::bd_learn_key)
                                ? counter::l2_mac_notify_update_with_bridge_domain_flush
                            : (differs(mac_f::xid) ? left_flushed_port(old) : differs(mac_f::xid_learn_key))
                                ? counter::l2_mac_notify_update_with_port_flush
                            : differs(mac_f::xid) ? counter::l2_mac_move_on_egress_np
                                                  : counter::l2_mac_notify_refresh_complete;
    const bool moved = outcome == counter::l2_mac_move_on_egress_np;
    // Beyond the threshold a secured address stays where it is. The new entry is not written, and
    // a deletion is queued for the tail step to send.
    if (moved && old[mac_f::mac_secure_actions] && !within_move_threshold(old)) {
        prepare_send_mac_delete_egr(env, key);
        return counter::l2_mac_notify_move_skipped_for_secured_mac;
    }

    // Two cards may both learn on a port that they share.
    const bool shared = outcome == counter::l2_mac_notify_refresh_complete && old[mac_f::global_xid];
    // `local` survives only a refresh on a global port. The move count rises on a move and is
    // otherwise carried over, since `entry` replaces the old one whole.
    entry.set(mac_f::local, shared && old[mac_f::local])
        .set(mac_f::move_count, moved ? one_more_move(old) : old[mac_f::move_count]);
    place.write(entry);
    count(env, counter::l2_egress_mac_modify);
    return outcome;
}

// Answers the counter with which the message ends.
counter apply(env_t env, const fabric_hdr_st& message) {
    if (message[mn_f::ipc_type] != ipc_mac_notify) return counter::unsupported_ipc_message;
    count(env, counter::l2_mac_notify_received);
    // The multicast also returns to its sender, whose own news is dropped here. Deletions are let
    // through, so a card also applies those that it sent itself.
    if (!message[mn_f::mac_delete] &&
        message[mn_f::source_np] == mac_notify_config()[notify_config_f::sfp_vqi])
        return counter::l2_mac_notify_reflection_filtered;

    const l2_ufib_key_st key = mac_key(message[mn_f::bd_id], message[mn_f::mac]);
    locked_mac place(key);
    if (!place.locked()) return counter::vpls_egress_mac_notify_mac_lock_not_acquired;
    // A deletion needs nothing but the key, so it is done before the bridge domain and the port
    // are read and works even if either is no longer valid.
    if (message[mn_f::mac_delete]) return apply_delete(place);

    read_entry<BD_STR>(message[mn_f::bd_id], env->bd);
    if (!env->bd[bd_f::valid] || !read_xid(message[mn_f::sxid], env->src_xid))
        return counter::l2_mac_notify_invalid_entry;
    const l2_ufib_st entry = entry_of_message(message, env->src_xid, env->bd);
    // A reverse notice may add a missing address but does not alter a known one.
    if (place.old)
        return message[mn_f::mr] ? counter::l2_mac_update_via_reverse_mac_notify_skipped
                                 : update_known(env, place, key, entry);
    if (!place.write(entry)) return counter::l2_mac_table_full;
    return message[mn_f::mr] ? counter::l2_reverse_mac_notify_learn_complete
                             : counter::l2_mac_notify_learn_complete;
}

}  // namespace

// Two bits carry the kind of news: `reverse` sets `mr`, `deleted` sets `mac_delete`, `stale` sets
// both, and other news sets neither. The receiving end is apply, which tests `mac_delete` before
// `mr`.
void ing_send_mac_notify(env_t env, mac_news news, const l2_ufib_key_st& key, const l2_ufib_st& entry) {
    constexpr size_t sample_length = 28;
    const global_cfg_entry_st& config = mac_notify_config();
    fabric_hdr_st message;
    start_fabric_header(env, message, mn_f::layout)
        .set(fab_f::nph_type, NPH_IPC)
        .set(fab_f::multicast_flag, 1)
        .set(fab_f::multicast_group, config[notify_config_f::mgid])
        .set(fab_f::fgid, config[notify_config_f::fgid])
        .set(mn_f::source_np, config[notify_config_f::sfp_vqi])
        .set(mn_f::ipc_type, ipc_mac_notify)
        .set(mn_f::mr, news == mac_news::reverse || news == mac_news::stale)
        .set(mn_f::mac_delete, news == mac_news::deleted || news == mac_news::stale)
        .set(mn_f::bd_id, key[l2_ufib_key_st::bd_id])
        .set(mn_f::mac, key[l2_ufib_key_st::mac])
        .set(mn_f::sxid, entry[mac_f::xid])
        .set(mn_f::learn_key, entry[mac_f::xid_learn_key])
        .set(mn_f::mac_secure_enable, entry[mac_f::mac_secure_enable])
        .set(mn_f::mac_secure_actions, entry[mac_f::mac_secure_actions])
        .set(mn_f::thresh_mac_secure, entry[mac_f::thresh_mac_secure])
        .set(mn_f::evpn_local_lrn, news != mac_news::reverse && entry[mac_f::evpn_local_lrn]);
    if (entry[mac_f::vni])
        message.set(mn_f::tnnl_dip, entry[tunnel_f::tnnl_dip]).set(mn_f::tnnl_vrf, entry[tunnel_f::tnnl_vrf]);

    // At most 28 bytes from the start of the packet go along as payload. A shorter packet gives
    // what it has.
    const u32 sample = std::min(sample_length, env->bytes_from(env->pkt_start).size());
    transmit(env, {fabric_bytes(message, mn_f::layout), {}, env->pkt_start, sample}, DISP_TO_FAB);
}

// The key is parked in `l2_learn_info` for send_mac_delete_egr, so nothing may overwrite it before
// the tail steps run.
void prepare_send_mac_delete_egr(env_t env, const l2_ufib_key_st& key) {
    env->l2_learn_info.key = key;
    enable_tail_processing(env, tail_proc_l2_learn);
}

void send_mac_delete_egr(env_t env) {
    // The empty entry is enough, because apply uses only the bridge domain and the address of a
    // deletion.
    if (!env->flags.is_replica) ing_send_mac_notify(env, mac_news::stale, env->l2_learn_info.key, {});
}

void vpls_egr_mn(env_t env) {
    // The message is used up here whatever the outcome, and the outcome is the drop counter. Tail
    // steps must still run afterwards, since update_known may have queued a deletion.
    drop_packet(env, apply(env, received_fabric_header(env)));
    do_tail_processing(env, pipeline::vpls_egr);
}

}  // namespace fwd
