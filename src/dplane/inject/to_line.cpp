#include "dplane/inject/to_line.h"

#include "dplane/inject/stamps.h"
#include "dplane/l2/bvi/bvi.h"
#include "dplane/lag/lag.h"
#include "dplane/line.h"
#include "dplane/monitor/span.h"
#include "dplane/timing.h"
#include "lookup/hash/search.h"
#include "npu/cast_class.h"
#include "npu/fabric.h"

namespace fwd {

namespace {

constexpr size_t max_vlan_tags = 4;

// Null, and the packet dropped, for a handle that names no interface.
const uidb_ifh_2_uidb_st* resolve(env_t env, u32 ifhandle) {
    using key = uidb_ifh_2_uidb_key_st;
    const auto* const found = hash_find<IFH2UIDB_STR>(key{}.set(key::ifhandle, ifhandle));
    if (!found) drop_packet(env, counter::ifh_to_uidb_index_lookup_miss);
    return found;
}

// Link detection must get out of an interface that it has itself taken down.
bool is_udld(bytes_view frame) {
    constexpr mac_addr_t group{0x01, 0x00, 0x0c, 0xcc, 0xcc, 0xcc};
    constexpr std::array<u8, 8> snap{0xaa, 0xaa, 0x03, 0x00, 0x00, 0x0c, 0x01, 0x11};
    const auto* const llc =
        header_in<decltype(snap)>(skip(frame, walk_vlan_tags(frame, max_vlan_tags).l2_length()));
    return llc && *llc == snap && header_at<ether_hdr>(frame.data()).dst == group;
}

// Fills `egr_uidb` and `egr_port_id`.
func_rc_e choose_port(env_t env, u16 uidb_index, u8 bundle_member, bool even_if_down) {
    read_entry<EGR_UIDB_STR>(uidb_index, env->egr_uidb);
    const uidb_egr_st& interface = env->egr_uidb;
    env->egr_port_id = interface[uidb_egr_st::port_id];
    if (!interface[uidb_egr_st::line_status_up] && !even_if_down)
        return drop_packet(env, counter::egress_uidb_in_down_state);
    if (!interface[egr_l3_f::bundle_int]) return RC_SUCCESS;

    if (env->flags.ing_te_nh_bkup_egr_sr_te_thread) bundle_member = env->lagm;
    const auto failure = base_egr_lag_process(env, interface[uidb_egr_st::lag_id], {bundle_member, false});
    if (failure) return drop_packet(env, *failure);
    return RC_SUCCESS;
}

// Where the frame's addresses are.
const u8* head_of(const transmit_st& frame) {
    return frame.encap1.empty() ? frame.payload : frame.encap1.data();
}

void count_on_interface(env_t env, const transmit_st& frame) {
    const u32 kind = cast_class(header_at<ether_hdr>(head_of(frame)).dst);
    count_pair(env, env->egr_uidb[uidb_egr_st::stats_p] + kind, env->l2_frame_len);
}

void send_to_port(env_t env, const transmit_st& frame, bool tail_drop) {
    env->l2_frame_len = frame.encap1.size() + frame.payload_len;
    if (admit_to_queue(env, {.overhead = 0, .tail_drop = tail_drop, .reason = NF_DROP_REASON_UNKNOWN}))
        return;
    count_on_interface(env, frame);
    transmit_to_line(env, frame);
}

// A bridge domain takes the frame in one piece.
void send_to_bridge(env_t env, const transmit_st& frame, const injected_packet* inject) {
    env->l2_start = prepend(env, const_cast<u8*>(frame.payload), frame.encap1.size());
    if (!env->l2_start) return;
    std::copy(frame.encap1.begin(), frame.encap1.end(), env->l2_start.get());
    env->l2_frame_len = frame.encap1.size() + frame.payload_len;
    env->l2_hdr_len = walk_vlan_tags(env->bytes_from(env->l2_start), max_vlan_tags).l2_length();
    env->network_start = env->l2_start + env->l2_hdr_len;
    count_on_interface(env, frame);
    bvi_process_inject_to_line(env, inject ? inject->header[punt_hdr_f::qos_info] : qos_info16_st{});
}

void process_inject_to_line(env_t env, const line_request& request, u16 uidb_index, bool bvi) {
    const bytes_view given = request.preroute ? bytes_view{} : env->bytes_from(request.packet);
    const u8 bundle_member = request.inject ? request.inject->header[punt_hdr_f::lagm] : 0;
    if (choose_port(env, uidb_index, bundle_member, is_udld(given))) return;
    if (bvi)
        read_entry<EGR_UIDB_EXT_STR>(uidb_index, env->egr_uidb_ext);
    else if (take_egr_port(env))
        return;

    transmit_st frame{{}, {}, request.packet, request.length};
    if (request.preroute)
        frame.encap1 = preroute_build_encap(env, *request.preroute, request.packet, request.length, bvi);

    if (request.inject || request.preroute) span_capture_inject_egr(env, uidb_index, frame);

    const vlan_walk tags = walk_vlan_tags(given, max_vlan_tags);
    if (tags.type == ETHERTYPE_CFM && request.inject &&
        stamp_cfm_frame(env, *request.inject, tags.l2_length()))
        return;

    if (bvi) return send_to_bridge(env, frame, request.inject);
    if (check_satellite_port(env)) return;
    const bool needs_tag = env->egr_port[egress_port_st::satellite_port_flag] && !request.preroute;
    send_to_port(env, needs_tag ? with_satellite_tag(env, frame) : frame, true);
}

}  // namespace

void process_inject_to_ifhandle(env_t env, const line_request& request) {
    using f = uidb_ifh_2_uidb_st;
    if (const auto* const interface = resolve(env, request.ifhandle))
        process_inject_to_line(env, request, (*interface)[f::uidb_index], (*interface)[f::bvi]);
}

void process_inject_np_port(env_t env, const injected_packet& packet) {
    const punt_hdr_st& header = packet.header;
    if (packet.length < sizeof(ether_hdr)) return void(drop_malformed_inject(env));
    if (header[punt_hdr_f::ts] &&
        (process_cmn_timing_inject(env, packet, header[punt_hdr_f::network_start_offset]) ||
         cmn_timing_tx_timestamp(env, packet.start)))
        return;
    process_inject_to_ifhandle(env,
                               {header[punt_hdr_f::output_if_handle], packet.start, packet.length, &packet});
}

void handle_efm_egr_base(env_t env) {
    using f = uidb_ifh_2_uidb_st;
    const fabric_hdr_st& fab = received_fabric_header(env);
    const auto* const port = resolve(env, fab[fab_f::lpbk::input_if_handle]);
    const auto* const parent = port ? resolve(env, fab[fab_f::lpbk::parent_if_handle]) : nullptr;
    if (!parent || choose_port(env, (*port)[f::uidb_index], 0, false) || take_egr_port(env)) return;

    read_entry<EGR_UIDB_STR>((*parent)[f::uidb_index], env->egr_uidb);  // it is counted there
    send_to_port(env, {{}, {}, env->pkt_start + fab_f::lpbk::layout.length, fab[fab_f::lpbk::pkt_len]},
                 false);
}

}  // namespace fwd
