// Learning. The forwarding step only decides that a source address is to be learnt; the table changes in tail
// processing, and a notification then crosses the fabric so that every card's table follows.
#pragma once

#include "dplane/l2/bridge/mac_table.h"
#include "npu/env.h"

namespace fwd {

// ---- learning.cpp

// Judges a source address that is not simply known, fresh and on its port: limits, moves and MAC security.
// `known` is what the table has of it.
func_rc_e consider_source(env_t env, u32 bd_id, u32 raw_sxid, const std::optional<l2_ufib_st>& known);

// An entry is stamped again once it is this old.
inline constexpr u8 refresh_age = 4;

// The tail step.
void process_l2_learn(env_t env);

// A dynamic entry behind that port, stamped now.
l2_ufib_st entry_behind(u32 raw_xid, const xid_result_st& port, const bridge_domain_results_st& bd);

// The port that the entry names has been flushed or removed since. Only a port known here can tell.
bool left_flushed_port(const l2_ufib_st& entry);

// It stops at the most that the field holds.
inline u32 one_more_move(const l2_ufib_st& entry) {
    return std::min<u32>(entry[mac_f::move_count] + 1, mac_f::move_count.mask());
}

// A secured address may be allowed some moves between two scans.
inline bool within_move_threshold(const l2_ufib_st& entry) {
    return entry[mac_f::thresh_mac_secure] && entry[mac_f::move_count] < mac_f::move_count.mask();
}

// ---- notify.cpp

enum class mac_news : u8 {
    learnt,
    deleted,
    reverse,  // this card knows an address that another has flooded to
    stale,    // this card was sent a frame for an address that is not here
};

// Ends the packet, unless it is kept.
void ing_send_mac_notify(env_t env, mac_news news, const l2_ufib_key_st& key, const l2_ufib_st& entry);

// At egress: arms the tail step that asks every card to forget the address, and is that step.
void prepare_send_mac_delete_egr(env_t env, const l2_ufib_key_st& key);
void send_mac_delete_egr(env_t env);

// Applies a notification.
void vpls_egr_mn(env_t env);

// ---- mailboxes.cpp

// Serves the control plane's request to add and delete addresses. False if somebody else is at it.
bool process_host_mac_entries(env_t env);

// Reports `l2_learn_info` to the control plane. False if there is no room for that now.
bool learn_host_mac_entry(env_t env, const std::optional<l2_ufib_st>& old);

// ---- aging.cpp

// Visits the next 1024 places of the table. True when that has ended a round.
bool age_mac_indexes();

// One turn of both chores, for a caller that drives the data plane without the agent.
void dpa_dataflow(env_t env);

}  // namespace fwd
