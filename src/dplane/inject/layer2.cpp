/*
 * Feeds injected frames into Layer 2 forwarding, either at a circuit's egress or at the start of a
 * bridge domain or cross-connect. The egress way resolves the destination circuit, sets the
 * frame's bounds in `env` and hands over to the egress features. The ingress way works in a fixed
 * order: source, frame, interface, stamp, features, then bridging or cross-connect, with each step
 * leaving in `env` or `marks` what later ones read. A step that reports failure ends the run, and
 * the entry functions still do the tail work.
 */
#include "dplane/inject/layer2.h"

#include "dplane/entries.h"
#include "dplane/inject/stamps.h"
#include "dplane/l2/bridge/bridge.h"
#include "dplane/l2/circuit/egress.h"
#include "dplane/timing.h"
#include "npu/interface_index.h"
#include "npu/tail.h"
#include "npu/timestamp.h"
#include "wire/inject_headers.h"

namespace fwd {

namespace {

using ac = ing_l2_f;
using h = punt_hdr_f;

// As the header gives it, or else as the frame's tags do.
u32 header_length(env_t env, const injected_packet& packet) {
    // An offset of 0 counts as not given, which makes the tag walk the fallback.
    if (const u32 given = packet.header[h::network_start_offset]) return given;
    return walk_vlan_tags(env->bytes_from(packet.start), max_circuit_tags).l2_length();
}

void send_out_of_circuit(env_t env, const injected_packet& packet) {
    const u32 raw_dxid = packet.header[h::table_id_or_xconnect_id];
    if (!read_xid(raw_dxid, env->dst_xid))
        return void(drop_packet(env, counter::l2_egress_dest_xid_not_found_drop));

    env->l2_hdr_len = header_length(env, packet);
    // Too short a header is counted and raised to the minimum, not dropped: a given length of 10
    // becomes 14.
    if (env->l2_hdr_len < sizeof(ether_hdr)) {
        count(env, counter::l2_invalid_header_length);
        env->l2_hdr_len = sizeof(ether_hdr);
    }
    // Both `network_start` and the EtherType read below rely on this many bytes being readable.
    if (env->bytes_from(packet.start).size() < env->l2_hdr_len)
        return void(drop_packet(env, counter::l2_egress_invalid_header_length_drop));
    if (is_remote_circuit(env->dst_xid))
        return void(drop_packet(env, counter::l2_egress_ac_dest_xid_not_local_drop));

    env->l2_egr_exit = l2_exit::inject;
    env->l2_start = packet.start;
    env->l2_frame_len = packet.length;
    env->network_start = packet.start + env->l2_hdr_len;
    env->internal_qos_info = {.info16 = packet.header[h::qos_info]};
    env->tunnel_marking_performed = false;
    read_circuit(env, raw_dxid);
    // The two bytes before the network header are the innermost EtherType, however many tags there
    // are. With one tag the header is 18 bytes long, and bytes 16 and 17 are read.
    const bool oam = load_be<u16>(env->network_start - sizeof(be16)) == ETHERTYPE_CFM;
    if (oam && stamp_cfm_frame(env, packet, env->l2_hdr_len)) return;
    // Only CFM_EGR_RC_PKT_FWD lets the frame out; after any other result nothing more is done with
    // it here.
    if (check_cfm_egr_inject_other(env, env->l2_start, env->l2_hdr_len, CFM_EGR_INJECT) == CFM_EGR_RC_PKT_FWD)
        send_on_circuit(env);
}

// Gives an injected frame the state that a received one has.
struct l2_inject {
    env_t env;
    const injected_packet& packet;
    // Members are initialized in order of declaration. `header` must therefore stay ahead of the
    // fields that read it, and `to_bridge` and `snooped` ahead of `returned`.
    const punt_hdr_st& header = packet.header;
    bool to_bridge = header[h::pkt_dir] == PKT_DIR_INJECT_L2_BRIDGE;
    bool snooped = header[h::pkt_type] == HVX_PKT_L2SNOOP;
    // A snooped frame may come back from no port at all, with its bridge domain in place of an interface.
    bool returned = to_bridge && snooped && header[h::mbq_punt_or_l2snoop_orig];
    // 0 means that there is no source circuit. read_source also sets it to 0 when the lookup
    // misses, so one test in run covers both cases.
    u32 raw_sxid = header[h::table_id_or_xconnect_id];
    mark_bits_st marks{};

    void read_source() {
        xid_result_st& source = env->src_xid;
        // Without an XID the source is made up. For a returned frame it is a valid local circuit
        // in the bridge domain that the handle field holds; for any other it stays invalid, and
        // run drops the frame because `raw_sxid` is 0.
        if (raw_sxid == 0)
            source = xid_f{}
                         .set(xid_f::local_ac, returned)
                         .set(xid_f::valid, returned)
                         .set(xid_f::bd_id, header[h::input_if_handle]);
        else if (!read_bridge_xid(raw_sxid, source))
            raw_sxid = 0;
        // Cleared even where the lookup has just filled it in.
        source.set(xid_f::esi, 0);
    }

    // Puts the frame's bounds in `env` before checking them, so that the drop, too, finds the bare
    // frame there without the inject's headers.
    func_rc_e take_frame() const {
        env->l2_hdr_len = header_length(env, packet);
        env->pkt_start = packet.start;
        env->curr_pkt_len = env->l2_frame_len = packet.length;
        env->network_start = packet.start + env->l2_hdr_len;
        env->flags.l3_type = env->baf[baf_f::l3_type];
        if (is_l2_header_length(env->l2_hdr_len) && env->bytes_from(packet.start).size() >= env->l2_hdr_len)
            return RC_SUCCESS;
        return drop_packet(env, counter::l2_ingress_invalid_header_length_drop);
    }

    // Stands in for read_interface when a returned frame has no interface to read. The line status
    // mark makes run skip l2_ing_linestatus, and the VPLS mark makes it choose bridge.
    void assume_plain_bridge_port() {
        marks.set(mark_bits_st::line_status_up, 1).set(mark_bits_st::l2::vpls, 1);
        env->ing_uidb = uidb_ing_st{}.set(uidb_ing_st::l2_uidb, 1).set(ac::vpls, 1);
        env->ing_uidb_ext = {};
    }

    // Of the circuit's features only QoS applies. A Layer 3 interface stands for a bridge port without any.
    func_rc_e read_interface(u16 uidb_index) {
        uidb_ing_st& circuit = env->ing_uidb;
        read_entry<ING_UIDB_MARK_BITS_STR>(uidb_index, marks);
        read_entry<ING_UIDB_STR>(uidb_index, circuit);
        // The mark bits decide which kind of interface this is, and each kind has its own
        // maintenance bit.
        const bool layer2 = marks[mark_bits_st::l2_uidb];
        if (layer2 ? marks[mark_bits_st::l2::uidb_maintenance_mode]
                   : marks[mark_bits_st::l3::uidb_maintenance_mode])
            return drop_packet(env, counter::uidb_is_in_maintenance_mode);
        // The two entries are read separately and must describe the same kind of interface before
        // either is used. The bridge bit is compared for Layer 2 alone, being a Layer 2 field.
        if (circuit[uidb_ing_st::l2_uidb] != layer2 ||
            (layer2 && marks[mark_bits_st::l2::vpls] != circuit[ac::vpls]))
            return drop_packet(env, counter::uidb_structs_are_not_in_sync);

        if (!layer2) {
            // Clearing `ext_req` prevents the extension read below, so `ing_uidb_ext` stays zero
            // for such a port.
            marks.set(mark_bits_st::l2::vpls, 1).set(mark_bits_st::ext_req, 0);
            circuit.set(uidb_ing_st::l2_uidb, 1).set(ac::vpls, 1);
        }
        // QoS stays off for a critical inject, and for an interface that was Layer 3 until just
        // now.
        circuit.set(ac::feature_codepoint, COMMON_FEATURES)
            .set(ac::vlan_ops, 0)
            .set(ac::dhcp_snoop_en, 0)
            .set(ac::dhcp_snoop_trusted, 0)
            .set(ac::qos_en, layer2 && circuit[ac::qos_en] && !header[h::critical_inject]);
        env->ing_uidb_ext = {};
        if (marks[mark_bits_st::ext_req]) read_entry<ING_UIDB_EXT_STR>(uidb_index, env->ing_uidb_ext);
        env->baf.set(baf_f::uidb_index, uidb_index);
        return RC_SUCCESS;
    }

    func_rc_e stamp() const {
        const auto* const request = header_in<inject_ts_st>(packet.feature);
        // The place of the stamp is given in the feature header, so an inject that asks for a
        // stamp without bringing one is malformed.
        if (!request) return drop_malformed_inject(env);
        const timestamp_st now = timer_get_timestamp();
        const std::array words{be32(now.seconds), be32(now.nanoseconds)};
        // The stamp's offset counts from behind the last whole tag. With a header of 22 bytes, (22
        // - 14) / 4 gives 2 tags and a base at byte 14 + 8 = 22; with 24 bytes the division rounds
        // down and the base is still 22. take_frame must have accepted the length first.
        const u32 whole_tags = (env->l2_hdr_len - sizeof(ether_hdr)) / sizeof(vlan_tag_st);
        return write_stamp(env, packet.start + sizeof(ether_hdr) + whole_tags * sizeof(vlan_tag_st),
                           (*request)[inject_ts_st::ts_offset], bytes_of(words));
    }

    // Here `raw_sxid` can be 0 for a returned frame only, as run has dropped the others; the
    // bridge domain then comes from the source that read_source made up.
    void bridge() const {
        env->inject_flags.pkt_l2snoop_igmp = header[h::l2_proto_igmp];
        env->inject_flags.pkt_inject_fwd_to_bvi = header[h::fwd_to_bvi];
        note_cast_class(env);
        vpls_ing_part2(env, header[h::raw_hash], env->src_xid[xid_f::bd_id], raw_sxid, dhcp_marks(env));
    }

    // A bridge inject also comes here if its interface is no bridge port. The origin that run set
    // is then replaced, and the destination is taken from the interface, because the header's XID
    // names the source.
    void cross_connect() const {
        env->l2_ing_origin = l2_origin::xconnect_inject;
        vpws_ing_part2(env, packet.start, header[h::raw_hash],
                       to_bridge ? env->ing_uidb[ac::xid] : header[h::table_id_or_xconnect_id]);
    }

    void run() {
        env->inject_flags.injected_pkt = true;
        env->inject_flags.pkt_l2snoop = snooped;
        env->l2_ing_origin = to_bridge ? l2_origin::bridge_inject : l2_origin::xconnect_inject;
        env->internal_qos_info = {.info16 = header[h::qos_info]};
        env->input_ifh = header[h::input_if_handle];
        read_source();

        // A returned frame must skip this lookup, since its handle field holds no handle.
        const std::optional<u16> uidb_index = returned ? std::nullopt : uidb_index_of(env->input_ifh);
        if (!returned && !uidb_index) return void(drop_packet(env, counter::ifh_to_uidb_index_lookup_miss));
        if (!returned && !raw_sxid)
            return void(drop_packet(env, counter::l2_inject_source_xid_not_found_drop));
        if (take_frame()) return;
        if (returned)
            assume_plain_bridge_port();
        else if (read_interface(*uidb_index))
            return;

        if (header[h::ts] && stamp()) return;
        if (!marks[mark_bits_st::line_status_up] && l2_ing_linestatus(env)) return;
        // A Layer 3 interface passes this test as well, because read_interface has set its VPLS
        // mark.
        const bool bridged = to_bridge && marks[mark_bits_st::l2::vpls];
        if (feature_callout_l2_ing(env, bridged ? l2_service::bridge : l2_service::cross_connect) ==
            FEATURE_RC_PKT_DISPOSED)
            return;
        bridged ? bridge() : cross_connect();
    }
};

}  // namespace

void process_inject_l2_egress(env_t env, const injected_packet& packet) {
    count(env, counter::inject_to_l2_egress);
    // This returns early in several places; with the tail work out here, none of them can miss it.
    send_out_of_circuit(env, packet);
    do_tail_processing(env, pipeline::vpws_egr);
}

void process_inject_l2(env_t env, const injected_packet& packet) {
    // Built before the count because its initializers work out `to_bridge`, which picks both the
    // counter and the tail pipeline.
    l2_inject inject{env, packet};
    count(env, inject.to_bridge ? counter::inject_to_l2_bridge : counter::inject_to_l2_pre_route);
    inject.run();
    do_tail_processing(env, inject.to_bridge ? pipeline::vpls_ing : pipeline::vpws_ing);
}

}  // namespace fwd
