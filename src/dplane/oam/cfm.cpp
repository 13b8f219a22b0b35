#include "dplane/oam/cfm.h"

#include "dplane/entries.h"
#include "dplane/l2/circuit/egress.h"
#include "dplane/l2/circuit/xid.h"
#include "dplane/l2/control/frame.h"
#include "dplane/l2_drop.h"
#include "dplane/lag/lag.h"
#include "dplane/oam/common.h"
#include "dplane/punt/punt.h"
#include "lookup/hash/search.h"
#include "npu/fabric.h"
#include "npu/flow_hash.h"
#include "npu/locks.h"
#include "npu/policer.h"
#include "npu/tail.h"
#include "tables/cfm/physical.h"
#include "tables/lag/physical.h"
#include "tables/policer/static_policers.h"
#include "wire/oam.h"

namespace fwd {

namespace {

using pdu_f = dot1ag_hdr_st;
using rx_f = cfm_hwo_rx_session_st;
using ucode_f = cfm_hwo_rx_ucode_st;
using tx_f = cfm_hwo_tx_session_st;

constexpr u16 cfm_prot_id = 2;
constexpr size_t max_tags = 4;

// ---- The punt, from either end

struct cfm_punt_request {
    const u8* frame;
    u32 length;
    u8 network_start_offset;
    u16 np_port;
    u32 xconnect_id;
};

cfm_arrival_stamp_st stamp_arrival() {
    const timestamp_st now = timer_get_timestamp();
    cfm_arrival_stamp_st stamp{};
    stamp.set(cfm_arrival_stamp_st::seconds, now.seconds);
    stamp.set(cfm_arrival_stamp_st::nanoseconds, now.nanoseconds);
    return stamp;
}

// A bundle's continuity checks are run by the card that its protection names.
void offer_bundle_offload(punt_fields_st& fields, u16 port, hvx_pkt_type lag_type) {
    using key_f = prot_lag_key;
    if (fields.punt_reason != PUNT_CFM_CC_MBQ) return;
    if (!hash_find<PROT_LAG_STR>(key_f{}.set(key_f::port_id, port).set(key_f::prot_id, cfm_prot_id))) return;
    fields.is_multicast = true;
    fields.packet_type = lag_type;
    fields.feature_codepoint = PUNT_BUNDLE_OFFLOAD;
}

packet_disposed punt_cfm(env_t env, const cfm_punt_request& request, u8 opcode, stage at) {
    const bool ccm = opcode == CFM_OPCODE_CCM;
    punt_fields_st fields{};
    fields.direction = at;
    fields.packet_type = ccm ? HVX_PKT_CFM_CCM : HVX_PKT_CFM_OTHER;
    fields.punt_reason = env->flags.punt_rp ? (ccm ? PUNT_CFM_CC_MBQ : PUNT_CFM_OTHER_MBQ)
                                            : (ccm ? PUNT_CFM_CC : PUNT_CFM_OTHER);
    cfm_arrival_stamp_st stamp;
    if (cfm_is_timed(opcode)) {
        stamp = stamp_arrival();
        fields.set_feature_header(bytes_of(stamp));
        fields.timestamp = true;
    }
    offer_bundle_offload(fields, request.np_port,
                         at == stage::ing ? HVX_PKT_ING_CFM_LAG : HVX_PKT_EGR_CFM_LAG);
    fields.np_port = request.np_port;
    fields.network_start_offset = request.network_start_offset;
    fields.packet_payload = request.frame;
    fields.packet_payload_length = request.length;
    fields.vrf_or_xconnect_id = request.xconnect_id;
    if (at == stage::ing) {
        fields.input_ifh = env->input_ifh;
    } else {
        fields.port_ifh = punt_get_port_ifh(env, request.np_port);
        fields.output_ifh = env->output_ifh;
    }
    return punt_packet(env, fields);
}

u8 opcode_at(bytes_view pdu) {
    return pdu.size() >= cfm_hdr_length ? pdu_f::at(pdu.data())[pdu_f::opcode] : 0;
}

// ---- Ingress

// The frame and what the classifier has read of it.
struct cfm_ingress {
    const control_frame& frame;
    u8 level, opcode;
    u32 xconnect_id;

    env_t env() const { return frame.env; }
    bool to_own_address() const { return env()->baf[baf_f::da_bits] == DA_TO_US; }
    const ether_hdr& eth() const { return header_at<ether_hdr>(env()->pkt_start); }
};

cfm_punt_request ingress_request(env_t env, u32 xconnect_id) {
    return {env->pkt_start, env->curr_pkt_len, u8(env->baf[baf_f::l3_offset]), u16(env->baf[baf_f::baf_port]),
            xconnect_id};
}

hvx_l2_ctrl_opcode punt_ingress(const cfm_ingress& cfm) {
    return consumed(punt_cfm(cfm.env(), ingress_request(cfm.env(), cfm.xconnect_id), cfm.opcode, stage::ing));
}

hvx_l2_ctrl_opcode forward(const cfm_ingress& cfm) {
    if (cfm.to_own_address())
        return consumed(drop_packet(cfm.env(), counter::cfm_ingress_unicast_packet_has_matching_dmac));
    return L2_CTRL_ING_FORWARD;
}

// The copy is made by the tail step, once the frame has gone its way.
hvx_l2_ctrl_opcode forward_with_copy(const cfm_ingress& cfm) {
    const env_t env = cfm.env();
    if (cfm.to_own_address())
        return consumed(drop_packet(env, counter::cfm_ingress_unicast_packet_has_matching_dmac));
    env->l2_start = env->pkt_start;
    env->l2_frame_len = env->curr_pkt_len;
    enable_tail_processing(env, tail_proc_eoam_cfm_punt);
    return L2_CTRL_ING_FORWARD;
}

// Continuity checks that miss the offload share one policer, at the two fastest intervals.
std::optional<hvx_l2_ctrl_opcode> police_fallback(const cfm_ingress& cfm) {
    const u8 interval = pdu_f::at(cfm.frame.payload.data())[pdu_f::ccm_interval];
    if (interval != 1 && interval != 2) return std::nullopt;
    if (police_lookup<STATIC_POLICER_STR>(cfm.env(), police_one_packet, POLICER_STATIC_CFM_HWO_RX) !=
        POLICE_CONFORM)
        return consumed(drop_packet(cfm.env(), counter::ccm_packet_policer));
    count(cfm.env(), counter::ccm_hw_offload_ccm_police_punt_counter);
    return std::nullopt;
}

// The receive session that the offload keeps for the check's peer, at its level on the interface. Counts a
// check for which it keeps none.
std::optional<u32> find_session(const cfm_ingress& cfm) {
    using key_f = cfm_hwo_rx_key;
    const env_t env = cfm.env();
    const key_f key =
        key_f{}
            .set(key_f::md_level, cfm.level)
            .set(key_f::peer_mep_id, ccm_msg_st::at(cfm.frame.payload.data())[ccm_msg_st::mep_id])
            .set(key_f::uidb_index, env->baf[baf_f::uidb_index]);
    if (const auto* const found = hash_find<CFM_HWO_RX_RSLT_STR>(key))
        return (*found)[cfm_hwo_rx_hash_rslt_st::rx_sess_ptr];
    count(env, counter::cfm_hw_rx_hash_mismatched);
    return std::nullopt;
}

// Whether the check comes from the session's peer: from the address configured, or else from the one that
// the session learned from the first check, which is learned here. True if it has just been learned;
// nothing, and a count, for a check from any other address.
std::optional<bool> check_source(const cfm_ingress& cfm, const rx_f& session, ucode_f& ucode) {
    const mac_addr_t& source = cfm.eth().src;
    if (session[rx_f::peer_mac_valid]) {
        if (source == session[rx_f::peer_mac]) return false;
        count(cfm.env(), counter::rx_ccm_source_mac_does_not_match_configured_smac);
        return std::nullopt;
    }
    if (ucode[ucode_f::mac_valid]) {
        if (source == ucode[ucode_f::smac]) return false;
        count(cfm.env(), counter::rx_ccm_smac_does_not_match_previous_learned_smac);
        return std::nullopt;
    }
    ucode.set(ucode_f::smac, source).set(ucode_f::mac_valid, 1);
    return true;
}

// A session that had timed out is alive again, at this end and at its transmit session's, whose state is
// written under its own lock, taken inside the receive session's. True if it had timed out.
bool revive(const rx_f& session, ucode_f& ucode) {
    if (!ucode[ucode_f::timed_out]) return false;
    const u32 tx_index = session[rx_f::tx_sess_ptr];
    if (tx_f* const tx = table_entry<CFM_HWO_TX_SESSION_STR>(tx_index)) {
        const auto held = npu_acquire_mutex(
            default_lock, convert_index_to_ptr(CFM_HWO_TX_SESSION_STR, tx_index) + tx_f::ucode.byte);
        tx->set(tx_f::ucode, (*tx)[tx_f::ucode].set(cfm_hwo_tx_ucode_st::rx_timeout, 0));
    }
    ucode.set(ucode_f::timed_out, 0);
    return true;
}

// What the control plane asks of the session since the last check: whether to punt the next one, and a
// timer that has run past its interval started again. True if either changed the state.
bool follow_config(const rx_f& session, ucode_f& ucode) {
    bool changed = false;
    if (ucode[ucode_f::punt_next_ccm] != session[rx_f::punt_next_ccm]) {
        ucode.set(ucode_f::punt_next_ccm, session[rx_f::punt_next_ccm]);
        changed = true;
    }
    if (session[rx_f::punt_interval] < ucode[ucode_f::rx_timer_cnt]) {
        ucode.set(ucode_f::rx_timer_cnt, 0);
        changed = true;
    }
    return changed;
}

// The checksum stands for what the peer says of itself. True if it differs from that of the last check.
bool take_checksum(bytes_view pdu, ucode_f& ucode) {
    const u16 checksum = get_ccm_checksum(pdu.data());
    if (checksum == ucode[ucode_f::sess_chksum]) return false;
    ucode.set(ucode_f::sess_chksum, checksum);
    return true;
}

// Brings the session up to date with a check, under the session's lock, so that the checks of one peer that
// other workers handle at once are all taken into account. Nothing if the check is not from the peer, and
// the session is then left as it was; otherwise whether anything changed that the control plane must hear.
std::optional<bool> update_session(const cfm_ingress& cfm, rx_f& session, u32 index) {
    const auto held = npu_acquire_mutex(
        default_lock, convert_index_to_ptr(CFM_HWO_RX_SESSION_STR, index) + rx_f::ucode.byte);
    ucode_f ucode = session[rx_f::ucode];
    const std::optional<bool> learned = check_source(cfm, session, ucode);
    if (!learned) return std::nullopt;
    bool changed = *learned;
    changed |= revive(session, ucode);
    changed |= follow_config(session, ucode);
    changed |= take_checksum(cfm.frame.payload, ucode);

    const u8 interval = pdu_f::at(cfm.frame.payload.data())[pdu_f::ccm_interval];
    ucode.set(ucode_f::rx_prev_count, (ucode[ucode_f::rx_prev_count] + 1) & 0x3f)
        .set(ucode_f::rx_ccm_interval, interval);
    count_event(cfm.env(), session[rx_f::rx_stats_ptr]);
    session.set(rx_f::ucode, ucode);
    return changed;
}

// Tells the control plane of a change in a peer's session, by the check that made it.
hvx_l2_ctrl_opcode notify_change(env_t env) {
    punt_fields_st fields{};
    fields.punt_reason = env->flags.punt_rp ? PUNT_CFM_CC_MBQ : PUNT_CFM_CC;
    fields.packet_type = HVX_PKT_CCM_HW_OFF;
    fields.input_ifh = env->ing_uidb_ext[ing_ext_l2_f::uidb_ifhandle];
    fields.np_port = env->baf[baf_f::baf_port];
    fields.network_start_offset = env->baf[baf_f::l3_offset];
    fields.packet_payload = env->pkt_start;
    fields.packet_payload_length = env->curr_pkt_len;
    return consumed(punt_packet(env, fields));
}

// What the offload makes of a continuity check: nothing if it does not take it, and the check then goes up
// as it is. A check from the peer of a session is absorbed, or punted as a notice where it changed the
// session.
std::optional<hvx_l2_ctrl_opcode> offload_ccm(const cfm_ingress& cfm) {
    const env_t env = cfm.env();
    // A PDU too short to hold what the offload reads is none that it can match to a session, nor a miss of
    // one.
    if (cfm.frame.payload.size() < sizeof(ccm_msg_st)) return std::nullopt;
    const std::optional<u32> index = find_session(cfm);
    if (!index) return std::nullopt;
    rx_f* const session = table_entry<CFM_HWO_RX_SESSION_STR>(*index);
    if (!session) return consumed(drop_packet(env, counter::drop_due_to_invalid_table_content));
    if (!(*session)[rx_f::valid]) {
        count(env, counter::cfm_hw_offload_rx_configuration_is_invalid);
        return std::nullopt;
    }
    const std::optional<bool> changed = update_session(cfm, *session, *index);
    if (!changed) return std::nullopt;
    return *changed ? notify_change(env) : consumed(drop_packet_no_counter(env));
}

hvx_l2_ctrl_opcode check_ccm(const cfm_ingress& cfm, auto fallback) {
    if (const auto done = offload_ccm(cfm)) return *done;
    if (const auto policed = police_fallback(cfm)) return *policed;
    return fallback(cfm);
}

hvx_l2_ctrl_opcode check_on_layer3(const cfm_ingress& cfm, bool port_cfm) {
    const env_t env = cfm.env();
    if (!env->ing_port[ingress_port_st::port_cfm_enable] && !env->ing_uidb[ing_l3_f::cfm_en])
        return consumed(drop_packet(env, counter::cfm_disabled_on_ingress));
    if (!port_cfm && env->ing_uidb[ing_l3_f::bundle_int]) env->flags.punt_rp = true;
    return consumed(
        punt_cfm(env, ingress_request(env, env->ing_uidb[ing_l3_f::table_id]), cfm.opcode, stage::ing));
}

// At or below the interface's level, the frame is its own.
hvx_l2_ctrl_opcode own_frame(const cfm_ingress& cfm) {
    return cfm.opcode == CFM_OPCODE_CCM ? check_ccm(cfm, punt_ingress) : punt_ingress(cfm);
}

hvx_l2_ctrl_opcode check_on_circuit(cfm_ingress& cfm, bool port_cfm) {
    const env_t env = cfm.env();
    const uidb_ing_st& circuit = env->ing_uidb;
    if (cfm.frame.bridged()) {
        xid_result_st source;
        if (!read_xid(circuit[ing_l2_f::xid], source))
            return consumed(drop_packet(env, counter::cfm_xid_entry_is_invalid));
        cfm.xconnect_id = circuit[ing_l2_f::xid];
    }
    if (port_cfm && circuit[ing_l2_f::bundle_int]) return own_frame(cfm);
    if (!circuit[ing_l2_f::cfm_en] || cfm.frame.tags.size() > circuit[ing_l2_f::wire_exp_tag_num])
        return forward(cfm);

    const u8 threshold = circuit[ing_l2_f::cfm_threshold_level];
    enum { own = 1, pass = 2, learn = 3 } decision = pass;
    if (cfm.level <= threshold) {
        if (!circuit[ing_l2_f::mip_en] || cfm.level != threshold)
            decision = own;
        else if (cfm.opcode != CFM_OPCODE_CCM)
            decision = !cfm.to_own_address() && !is_group_mac(cfm.frame.destination) ? pass : own;
        else
            decision = circuit[ing_l2_f::mip_ccm_learn_en] ? learn : pass;
    }
    if (circuit[ing_l2_f::bundle_int]) env->flags.punt_rp = true;
    switch (decision) {
    case pass: return forward(cfm);
    case learn:
        if (env->baf[baf_f::da_bits] == DA_OTHER_UNICAST) return forward_with_copy(cfm);
        return check_ccm(cfm, forward_with_copy);
    case own: break;
    }
    return own_frame(cfm);
}

// ---- Egress

std::optional<u16> ethertype_of(env_t env, bytes_view frame, u32 l2_encap_bytes, size_t& tags,
                                size_t& header) {
    if (l2_encap_bytes == 0) {
        const vlan_walk walk = walk_vlan_tags(frame, max_tags);
        tags = walk.tags.size();
        header = walk.l2_length();
        return walk.type;
    }
    if (l2_encap_bytes < sizeof(ether_hdr)) {
        count(env, counter::l2_invalid_header_length);
        return std::nullopt;
    }
    tags = (l2_encap_bytes - sizeof(ether_hdr)) / sizeof(vlan_tag_st);
    header = l2_encap_bytes;
    const size_t at = ether_type_offset + tags * sizeof(vlan_tag_st);
    if (frame.size() < at + 2) return std::nullopt;
    return load_be<u16>(&frame[at]);
}

cfm_egr_rc_e unbound_drop(env_t env, bool keep_frame) {
    if (keep_frame) {
        egr_l2_if_count_drop(env, counter::l2_egress_dest_xid_unbound_drop);
        return CFM_EGR_RC_PKT_DROP_MN;
    }
    egr_l2_if_drop_with_stats(env, counter::l2_egress_dest_xid_unbound_drop);
    return CFM_EGR_RC_PKT_NO_FWD;
}

u32 hash_get_lag_bits(u32 hash) { return (hash & 0xff) | ((hash >> 16) & 0xf00); }

lag_selector bundle_selector(env_t env, cfm_egr_path path) {
    const xid_result_st& port = env->dst_xid;
    if (port[xid_f::lb_hash_sel])
        return {hash_get_lag_bits(u32(port[xid_f::info::lag::hash_ext]) << 24 |
                                  port[xid_f::info::lag::lag_raw_hash]),
                true};
    if (path == CFM_EGR_INJECT || env->inject_flags.injected_pkt) return {env->lagm, false};
    const fabric_hdr_st& fab = received_fabric_header(env);
    if (path == CFM_EGR_FLOOD_COPY || path == CFM_EGR_FLOOD)
        return {hash_get_lag_bits(fab[fab_f::l2::raw_hash]), true};
    return {fab[fab_f::l2::lagm], false};
}

cfm_punt_request egress_request(env_t env) {
    const bool injected = env->inject_flags.injected_pkt;
    return {env->l2_start, env->l2_frame_len, u8(env->network_start - env->l2_start), u16(env->egr_port_id),
            injected ? 0 : u32(received_fabric_header(env)[fab_f::l2::sxid])};
}

enum cfm_action_e : u8 { CFM_ACT_DROP, CFM_ACT_PUNT, CFM_ACT_FORWARD, CFM_ACT_PUNT_FORWARD };

cfm_action_e handle_cfm_pkt(env_t env, const ether_hdr& eth, u8 level, u8 opcode) {
    const uidb_egr_st& interface = env->egr_uidb;
    const u8 threshold = interface[egr_l2_f::cfm_threshold_level];
    if (level > threshold) return CFM_ACT_FORWARD;
    if (interface[egr_l2_f::bundle_int]) env->flags.punt_rp = true;
    if (!interface[egr_l2_f::cfm_mip] || level != threshold) return CFM_ACT_PUNT;
    if (opcode == CFM_OPCODE_CCM)
        return env->egr_uidb_ext[egr_ext_l2_f::mip_ccm_learn] ? CFM_ACT_PUNT_FORWARD : CFM_ACT_FORWARD;
    return is_group_mac(eth.dst) ? CFM_ACT_PUNT : CFM_ACT_FORWARD;
}

}  // namespace

hvx_l2_ctrl_opcode check_cfm_packet(const control_frame& frame) {
    const env_t env = frame.env;
    if (frame.payload.size() < cfm_hdr_length)
        return consumed(drop_packet(env, counter::l2_ingress_invalid_header_length_drop));
    const auto& pdu = pdu_f::at(frame.payload.data());
    cfm_ingress cfm{frame, u8(pdu[pdu_f::md_level]), u8(pdu[pdu_f::opcode]), 0};
    const bool port_cfm =
        env->ing_port[ingress_port_st::port_cfm_enable] && cfm.level == 0 && !frame.tagged();
    return frame.on_circuit() ? check_on_circuit(cfm, port_cfm) : check_on_layer3(cfm, port_cfm);
}

cfm_egr_rc_e check_cfm_egr_inject_other(env_t env, u8* eth, u32 l2_encap_bytes, cfm_egr_path path) {
    const bytes_view frame = env->bytes_from(eth);
    size_t tags = 0, header = 0;
    const auto type = ethertype_of(env, frame, l2_encap_bytes, tags, header);
    const bool unbound = env->dst_xid[xid_f::unbound];
    if (type != ETHERTYPE_CFM)
        return unbound ? unbound_drop(env, path == CFM_EGR_KNOWN_UNICAST) : CFM_EGR_RC_PKT_FWD;
    const ether_hdr& ethernet = header_at<ether_hdr>(eth);
    if (ethernet.dst == r_aps_mac) return unbound ? unbound_drop(env, false) : CFM_EGR_RC_PKT_FWD;

    const uidb_egr_st& interface = env->egr_uidb;
    const bool up = interface[uidb_egr_st::line_status_up];
    // Where a circuit that is not bound lets OAM through, it still drops the frame after its checks.
    bool drop_after = false;
    if (unbound) {
        const bool bridged =
            path == CFM_EGR_KNOWN_UNICAST || path == CFM_EGR_FLOOD_COPY || path == CFM_EGR_FLOOD;
        if (path != CFM_EGR_CROSS_CONNECT && (up ? bridged : path == CFM_EGR_INJECT))
            return unbound_drop(env, false);
        drop_after = path == CFM_EGR_CROSS_CONNECT || !up;
    }
    const auto finish = [&] { return drop_after ? unbound_drop(env, false) : CFM_EGR_RC_PKT_FWD; };

    // The control plane's own frames have had their stamps, and always go.
    if (path == CFM_EGR_INJECT || env->inject_flags.injected_pkt) return CFM_EGR_RC_PKT_FWD;
    if (!interface[egr_l2_f::cfm_en]) return finish();
    if (up && tags > interface[egr_l2_f::fabric_exp_tag_num]) return finish();
    const bytes_view pdu = skip(frame, header);
    if (pdu.size() < cfm_hdr_length) return finish();

    const u8 opcode = opcode_at(pdu);
    const cfm_action_e action = handle_cfm_pkt(env, ethernet, pdu_f::at(pdu.data())[pdu_f::md_level], opcode);
    if (interface[uidb_egr_st::global_int]) env->flags.punt_rp = true;
    if (path == CFM_EGR_CROSS_CONNECT && env->dst_xid[xid_f::info::local::vpws_remote_pw] &&
        action != CFM_ACT_PUNT_FORWARD)
        count_pair(env, interface[uidb_egr_st::stats_p] + 4, env->l2_frame_len);

    switch (action) {
    case CFM_ACT_PUNT_FORWARD: enable_tail_processing(env, tail_proc_eoam_cfm_punt); [[fallthrough]];
    case CFM_ACT_FORWARD:
    case CFM_ACT_DROP: return finish();
    case CFM_ACT_PUNT: break;
    }
    env->egr_port_id = interface[uidb_egr_st::port_id];
    if (interface[egr_l2_f::bundle_int]) {
        if (const auto failure =
                base_egr_lag_process(env, interface[uidb_egr_st::lag_id], bundle_selector(env, path))) {
            drop_packet(env, *failure);
            return CFM_EGR_RC_PKT_NO_FWD;
        }
    }
    punt_cfm(env, egress_request(env), opcode, stage::egr);
    return CFM_EGR_RC_PKT_NO_FWD;
}

u16 get_ccm_checksum(const u8* ccm) {
    u32 sum = 0;
    for (size_t at = 0; at < cfm_hdr_length; at += 2) sum += load_le<u16>(ccm + at);
    for (size_t at = ccm_msg_st::sender_at; at < ccm_msg_st::size; at += 2) sum += load_le<u16>(ccm + at);
    sum = sum % 65535 + (sum >> 16);
    return u16(sum + sum / 65535 + (sum >> 16));
}

void punt_cfm_tail_ing(env_t env) {
    const bool bridged = env->baf[baf_f::mark_l2::vpls];
    cfm_punt_request request{env->l2_start, env->l2_frame_len, u8(env->baf[baf_f::l3_offset]),
                             u16(env->baf[baf_f::baf_port]), bridged ? u32(env->ing_uidb[ing_l2_f::xid]) : 0};
    punt_cfm(env, request, CFM_OPCODE_CCM, stage::ing);
}

void punt_cfm_tail_egr(env_t env) {
    const bytes_view pdu = skip(env->bytes_from(env->l2_start), env->l2_hdr_len);
    punt_cfm(env, egress_request(env), opcode_at(pdu), stage::egr);
}

}  // namespace fwd
