/*
 * Judges the source address of a frame as it is forwarded and, in tail processing, changes the
 * table to match. consider_source sorts addresses into unknown, static and dynamic; a branch that
 * wants a change calls learn_mac, which leaves key and entry in env->l2_learn_info and arms the
 * tail step, while env->flags.delete_mac turns the change into a removal. process_l2_learn then
 * looks the address up again under its bucket's lock and repeats the comparisons, because other
 * workers may have changed the entry meanwhile.
 */
#include "dplane/l2/bridge/learning.h"

#include "dplane/l2/circuit/xid.h"
#include "dplane/l2_drop.h"
#include "dplane/punt/l2.h"
#include "npu/policer.h"
#include "npu/tail.h"
#include "tables/policer/static_policers.h"

namespace fwd {

namespace {

using bd_f = bridge_domain_results_st;
using tunnel_f = struct mac_f::service;

// ---- While the frame is forwarded

u32 tunnel_source(env_t env) { return env->multipass_param.vni_decap.ul_src_ip.value(); }

// Reads the address from the Ethernet header at pkt_start, so it must run while that still points
// at the frame. The move count is carried over from the known entry for relearn to raise or reset.
void learn_mac(env_t env, u32 raw_sxid, const std::optional<l2_ufib_st>& known) {
    const xid_result_st& port = env->src_xid;
    auto& [key, entry] = env->l2_learn_info;
    key = mac_key(port[xid_f::bd_id], header_at<ether_hdr>(env->pkt_start).src);
    entry = entry_behind(raw_sxid, port, env->bd)
                .set(mac_f::local, 1)
                .set(mac_f::holds_port_count, 1)
                .set(mac_f::evpn_lrn_from_inj, env->l2_ing_origin == l2_origin::bridge_inject)
                .set(mac_f::evpn_local_lrn, port[xid_f::control_plane_lrn])
                .set(mac_f::move_count, known ? (*known)[mac_f::move_count] : 0)
                .set(mac_f::thresh_mac_secure, env->bd[bd_f::thresh_mac_secure]);
    if (port[xid_f::ext_req])
        entry.copy(env->src_xid_ext, mac_f::mac_secure_actions, mac_f::mac_secure_enable);
    // The sender's tunnel address is kept in the entry, and a later difference in it counts as a
    // move even if the port is the same.
    if (env->l2_ing_origin == l2_origin::vxlan)
        entry.set(mac_f::vni, 1)
            .set(tunnel_f::tnnl_dip, tunnel_source(env))
            .set(tunnel_f::tnnl_vrf, env->multipass_param.vni_decap.tnnl_vrf);
    enable_tail_processing(env, tail_proc_l2_learn);
}

// For a secured address that has turned up somewhere else.
func_rc_e mac_secure_checks(env_t env, u32 raw_sxid, const l2_ufib_st& entry) {
    // The order matters: these are the values 0 to 3 that mac_secure_actions is compared with.
    enum { notify, drop, drop_and_notify, shut_down };
    // A static address gets no allowance, and neither does a dynamic one without
    // thresh_mac_secure: its first move is already a violation.
    if (!entry[mac_f::mac_secure_enable] || (!entry[mac_f::static_mac] && within_move_threshold(entry)))
        return RC_SUCCESS;
    const u32 action = entry[mac_f::mac_secure_actions];
    if (action == drop) return ing_l2_if_drop_with_stats(env, counter::l2_ingress_mac_secure_drop);

    punt_process_l2_ing_mac_secure(
        env, raw_sxid, entry[mac_f::xid],
        action == shut_down ? PUNT_MAC_SECURE_VIOLATION_SHUT : PUNT_MAC_SECURE_VIOLATION);
    if (action != notify)
        return ing_l2_if_drop_with_stats(env, counter::l2_ingress_mac_secure_drop_with_notify);
    count(env, counter::l2_ingress_mac_secure_fwd_with_notify);
    return RC_SUCCESS;
}

bool mac_move_allowed(env_t env) {
    if (police_lookup<STATIC_POLICER_STR>(env, police_one_packet, POLICER_STATIC_MAC_MOVES) == POLICE_CONFORM)
        return true;
    count(env, counter::l2_ingress_mac_move_policed);
    return false;
}

u32* counter_of(const xid_result_st& port) {
    return learn_counter<XID_LEARN_COUNT_STR>(port[xid_f::learn_count_ptr]);
}

// For an address that is new to its port. A full port learns none, and one that moves there is deleted.
func_rc_e learn_on_new_port(env_t env, u32 raw_sxid, const std::optional<l2_ufib_st>& known, bool learn) {
    const xid_result_st& port = env->src_xid;
    const bool full = limits_learning(port) && learn_count(counter_of(port)) >= port[xid_f::learn_limit];
    // With a limit of 10 and a count of 10, an unknown address arms nothing, while a known one
    // that has moved here arms a deletion, even if the move policer refused the move.
    env->flags.delete_mac = full && known;
    if (full ? known.has_value() : learn) learn_mac(env, raw_sxid, known);
    if (!full || !port[xid_f::learn_limit_drop]) return RC_SUCCESS;
    return ing_l2_if_drop_with_stats(env, counter::l2_ingress_bridge_port_mac_limit_drop);
}

func_rc_e consider_unknown(env_t env, u32 bd_id, u32 raw_sxid) {
    count(env, counter::l2_mac_learning_source_mac_lookup_miss);
    const bool full = limits_learning(env->bd) &&
                      learn_count(learn_counter<BD_LEARN_COUNT_STR>(bd_id)) >= env->bd[bd_f::bd_learn_limit];
    if (full && env->bd[bd_f::learn_limit_drop])
        return ing_l2_if_drop_with_stats(env, counter::l2_ingress_bridge_domain_mac_limit_drop);
    // The port is still consulted when the domain is full, since its own limit may call for a
    // drop.
    return learn_on_new_port(env, raw_sxid, std::nullopt, !full);
}

func_rc_e consider_static(env_t env, u32 raw_sxid, const l2_ufib_st& entry) {
    const bool elsewhere = entry[mac_f::xid] != raw_sxid;
    if (elsewhere && entry[mac_f::bvi]) count(env, counter::l2_bvi_mac_move_attempt);
    if (entry[mac_f::hybrid_mac]) learn_mac(env, raw_sxid, entry);
    if (!elsewhere || any_set(entry, mac_f::hybrid_mac, mac_f::bvi)) return RC_SUCCESS;
    // Runs before the drop so that a violation can be punted; with the action notify it returns
    // success, and the frame is dropped all the same.
    if (mac_secure_checks(env, raw_sxid, entry)) return RC_PKT_DISPOSED;
    return ing_l2_if_drop_with_stats(env, counter::l2_static_mac_move_attempt_drop);
}

func_rc_e consider_dynamic(env_t env, u32 raw_sxid, const l2_ufib_st& entry) {
    const bool new_port = entry[mac_f::xid] != raw_sxid;
    const bool new_tunnel = entry[mac_f::vni] && env->l2_ing_origin == l2_origin::vxlan &&
                            entry[tunnel_f::tnnl_dip] != tunnel_source(env);
    // An entry from before a flush of its domain or port has no claim to the address. If the frame
    // came in on another port, the old port's record has to be read; otherwise the key at hand
    // will do.
    const bool stale =
        entry[mac_f::bd_learn_key] != env->bd[bd_f::bd_learn_key] ||
        (new_port ? left_flushed_port(entry) : entry[mac_f::xid_learn_key] != env->src_xid[xid_f::learn_key]);

    // Ages are taken modulo 256: an entry stamped at 254 and seen at 2 has age 4 and is due a
    // refresh.
    bool learn = stale || !entry[mac_f::local] || age_of(entry) >= refresh_age;
    // An address that turns up elsewhere after a flush has not moved, so it skips the security
    // check and the move policer. A new tunnel on the same port skips the port's limit, as it
    // takes no further place there.
    if (!stale && (new_port || new_tunnel)) {
        if (mac_secure_checks(env, raw_sxid, entry)) return RC_PKT_DISPOSED;
        learn = mac_move_allowed(env);
        if (new_port) return learn_on_new_port(env, raw_sxid, entry, learn);
    }
    if (learn) learn_mac(env, raw_sxid, entry);
    return RC_SUCCESS;
}

// ---- In tail processing, under the bucket's lock. Each answers whether the table has changed.

void count_move_on_port(env_t env, const xid_result_st& port) {
    constexpr u32 pw_moves = 7, vni_moves = 3;
    if (any_set(port, xid_f::local_ac, xid_f::link_bundle))
        count_pair(env, env->ing_uidb[uidb_ing_st::stats_p] + STATS_IF_LAYER2_MAC_MOVE_INPUT_CNT,
                   env->l2_frame_len);
    else if (port[xid_f::pw])
        count_pair(env, port[xid_f::info::pw::imp_pw_stats_ptr] + pw_moves, env->l2_frame_len);
    else if (port[xid_f::vni])
        count_pair(env, port[xid_f::info::vni::base_stats_ptr] + vni_moves, env->l2_frame_len);
}

bool relearn(env_t env, locked_mac& place, const xid_result_st& port) {
    const l2_ufib_st& old = *place.old;
    if (old[mac_f::static_mac] && !old[mac_f::hybrid_mac])
        return false;  // configured since the frame was judged
    l2_ufib_st& entry = env->l2_learn_info.entry;
    const auto differs = [&](auto field) { return old[field] != entry[field]; };
    bool report = port[xid_f::control_plane_lrn], moved = false;

    // The flush tests come before the move test, so that an address whose old place was flushed is
    // not counted as a move.
    if (differs(mac_f::bd_learn_key)) {
        count(env, counter::l2_ingress_mac_bridge_domain_flush);
    } else if (differs(mac_f::xid) ? left_flushed_port(old) : differs(mac_f::xid_learn_key)) {
        count(env, counter::l2_ingress_mac_bridge_port_flush);
    } else if (differs(mac_f::xid) || (entry[mac_f::vni] && differs(tunnel_f::tnnl_dip))) {
        moved = true;
        entry.set(mac_f::move_count, one_more_move(entry));
    } else {
        // Another worker may have refreshed the entry since this frame was judged. Otherwise the
        // refresh starts the move count again from 0, and the control plane hears of it only if
        // the address was not local before.
        if (old[mac_f::local] && age_of(old) < refresh_age) return false;
        count(env, counter::l2_ingress_mac_refresh_update);
        entry.set(mac_f::move_count, 0);
        report &= !old[mac_f::local];
    }

    const bool needs_room =
        differs(mac_f::xid) && !env->flags.delete_mac && !(report && old[mac_f::hybrid_mac]);
    const learn_reservation room(counter_of(port), needs_room && limits_learning(port),
                                 port[xid_f::learn_limit]);
    // The report comes after the reservation, so nothing is announced for an address that the port
    // has no room for, and the table stays as it is if the report cannot be made.
    if (!room || (report && !learn_host_mac_entry(env, old))) return false;

    if (env->flags.delete_mac) {
        place.erase();
        count(env, counter::l2_ingress_mac_delete);
        return true;
    }
    place.write(entry);
    count(env, moved ? counter::l2_ingress_mac_move : counter::l2_ingress_mac_modify);
    if (moved) count_move_on_port(env, port);
    return true;
}

bool learn_anew(env_t env, locked_mac& place, const xid_result_st& port) {
    const bool report = port[xid_f::control_plane_lrn];
    if (env->flags.delete_mac) {
        if (report) learn_host_mac_entry(env, std::nullopt);
        return false;
    }
    // The domain is read afresh, so that one that is no longer valid learns nothing.
    const u32 bd_id = env->l2_learn_info.key[l2_ufib_key_st::bd_id];
    bridge_domain_results_st bd;
    read_entry<BD_STR>(bd_id, bd);
    if (!bd[bd_f::valid]) return false;

    const learn_reservation in_domain(learn_counter<BD_LEARN_COUNT_STR>(bd_id), limits_learning(bd),
                                      bd[bd_f::bd_learn_limit]);
    // If either limit refuses, both places are given back on return.
    const learn_reservation on_port(counter_of(port), limits_learning(port), port[xid_f::learn_limit]);
    if (!in_domain || !on_port || (report && !learn_host_mac_entry(env, std::nullopt))) return false;

    const bool learnt = place.write(env->l2_learn_info.entry);
    count(env, learnt ? counter::l2_ingress_mac_learn : counter::l2_mac_table_full);
    if (!learnt && report) count(env, counter::l2_np_mailbox_add_mac_request_skipped);
    return learnt;
}

}  // namespace

// Copies the learn keys of the domain and the port as they stand: once a flush has changed a
// record's key, dynamic entries that carry the old one are stale without having been touched.
l2_ufib_st entry_behind(u32 raw_xid, const xid_result_st& port, const bridge_domain_results_st& bd) {
    const xid_t xid = xid_t::of(raw_xid);
    return l2_ufib_st{}
        .set(mac_f::xid, raw_xid)
        .set(mac_f::global_xid, xid[xid_t::global])
        .set(mac_f::lag, xid[xid_t::global] && xid[xid_t::lag])
        .set(mac_f::pw, xid[xid_t::global] && xid[xid_t::pw])
        .set(mac_f::timestamp, mac_clock())
        .set(mac_f::bd_learn_key, bd[bd_f::bd_learn_key])
        .set(mac_f::xid_learn_key, port[xid_f::learn_key])
        .set(mac_f::xid_learn_ptr, port[xid_f::learn_count_ptr]);
}

// An entry that is neither global nor local names a port that this card cannot judge, so the
// answer is no.
bool left_flushed_port(const l2_ufib_st& entry) {
    if (!any_set(entry, mac_f::global_xid, mac_f::local)) return false;
    xid_result_st port;
    return !read_bridge_xid(entry[mac_f::xid], port) || port[xid_f::learn_key] != entry[mac_f::xid_learn_key];
}

func_rc_e consider_source(env_t env, u32 bd_id, u32 raw_sxid, const std::optional<l2_ufib_st>& known) {
    if (!known) return consider_unknown(env, bd_id, raw_sxid);
    return (*known)[mac_f::static_mac] ? consider_static(env, raw_sxid, *known)
                                       : consider_dynamic(env, raw_sxid, *known);
}

void process_l2_learn(env_t env) {
    const auto& [key, entry] = env->l2_learn_info;
    bool changed = false;
    if (xid_result_st port; read_xid(entry[mac_f::xid], port)) {
        locked_mac place(key);
        if (!place.locked()) return void(drop_packet(env, counter::vpls_ingress_mac_lock_not_acquired));
        changed = place.old ? relearn(env, place, port) : learn_anew(env, place, port);
    }
    // `place` has gone out of scope, so the bucket's lock is not held while the notification is
    // sent.
    if (changed)
        ing_send_mac_notify(env, env->flags.delete_mac ? mac_news::deleted : mac_news::learnt, key, entry);
    else
        drop_packet_no_counter(env);
}

}  // namespace fwd
