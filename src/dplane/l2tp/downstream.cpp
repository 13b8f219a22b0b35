// From the network server to the subscriber. The bare PPP frame crosses the fabric with its session's ids.
#include "dplane/entries.h"
#include "dplane/l2tp/l2tp.h"
#include "dplane/line.h"
#include "dplane/udp_tunnel.h"
#include "npu/fabric.h"
#include "npu/hash_bits.h"
#include "wire/l2tp.h"

namespace fwd {

namespace {

constexpr auto session_ids = fab_f::l2::dxid;  // they stand for the destination

struct data_message {
    // The tunnel and session ids as one word, the tunnel's in the upper half: tunnel 5 and session
    // 7 give 0x00050007.
    u32 ids;
    bytes_view ppp;  // from its protocol on; shorter than that if the header does not leave room for it
};

data_message parse(bytes_view message, u8 flags) {
    using h = l2tpv2_hdr_st;
    // The optional length field pushes the ids back by two bytes. They are loaded without a size
    // test, so the caller must have made sure that the message holds them.
    bytes_view rest = skip(message, offsetof(h, tunnel_id) + (flags & h::has_length ? sizeof(be16) : 0));
    const u32 ids = load_be<u32>(rest.data());
    const auto next_word = [&] { return rest.size() >= sizeof(be16) ? load_be<u16>(rest.data()) : 0; };

    // Counted from the ids, a message with sequence numbers, an offset of 6 and the PPP address
    // and control bytes skips 4 + 4, then 2 + 6, then 2: its protocol starts 18 bytes on.
    rest = skip(rest, sizeof ids + (flags & h::has_sequence ? 2 * sizeof(be16) : 0));
    if (flags & h::has_offset) rest = skip(rest, sizeof(be16) + next_word());
    // The address and control bytes are optional in the tunnel and have no place in PPPoE, so they
    // are removed if present.
    if (next_word() == ppp_address_control) rest = skip(rest, sizeof(be16));
    return {ids, rest};
}

// From the addresses to the PPPoE length.
bytes_view write_subscriber_header(env_t env, bool is_control, u32 ppp_length) {
    const uidb_ext_egr_st& subscriber = env->egr_uidb_ext;
    u8* const start = env->packet_rewrite.data();
    header_at<ether_hdr>(start) = {subscriber[egr_ext_l2_f::mac_addr], env->egr_port[egress_port_st::if_mac]};

    u8* place = start + ether_type_offset;
    const u8 cos = is_control && subscriber[egr_ext_l2_f::ppp_ctrl_cos_ena]
                       ? subscriber[egr_ext_l2_f::ppp_ctrl_cos_value]
                       : 0;
    const auto add_tag = [&](vlan_info tag) {
        // The class is merged by OR and does not replace the tag's own: 2 in the tag and 5 for
        // control give 7. Each tag brings its own type, so the next one, or the PPPoE type, goes
        // right behind it.
        header_at<vlan_info>(place) = tag.set(vlan_info::cos, tag[vlan_info::cos] | cos);
        place += sizeof tag;
    };
    if (env->egr_uidb[egr_l2_f::num_vlans] > 0) add_tag(env->egr_uidb[egr_l2_f::tag1]);
    if (env->egr_uidb[egr_l2_f::num_vlans] > 1) add_tag(env->egr_uidb[egr_l2_f::tag2]);

    store_be<u16>(place, ETHERTYPE_PPPOE_SESSION);
    place += sizeof(be16);
    header_at<pppoe_hdr_st>(place) =
        pppoe_hdr_st::make(subscriber[egr_ext_l2_f::pppoe_session_id], {}, ppp_length - sizeof(be16));
    return {start, place + offsetof(pppoe_hdr_st, protocol)};  // the frame brings its own protocol
}

}  // namespace

feature_rc_e process_l2tpv2_tunnel_ipv4_ing(env_t env, ipv4_hdr_st& ip) {
    const bytes_view message = udp_tunnel_payload(env, ip, UDP_PORT_L2TP);
    // Success here and for control messages below means "not taken": the packet stays with the
    // caller. The minimum size also covers the ids that `parse` loads.
    if (message.size() < sizeof(l2tpv2_hdr_st) + sizeof(be16)) return FEATURE_RC_SUCCESS;
    const auto& header = header_at<l2tpv2_hdr_st>(message.data());
    if (header.version() != header.version_2)
        return drop_packet(env, counter::lac_subscribers_l2tp_version_mismatch_drop);
    if (header.flags & header.control) return FEATURE_RC_SUCCESS;

    const auto [ids, ppp] = parse(message, header.flags);
    if (ppp.size() < sizeof(be16)) return drop_packet(env, counter::ipv4_invalid_length_in_ingress);
    const l2tp_sid_leaf_type* const session = find_l2tp_session(env, ids);
    if (!session) return FEATURE_RC_PKT_DISPOSED;
    // The ids alone do not admit a packet: it must also come from the server that the session
    // belongs to.
    if (ip.src.value() != (*session)[l2tp_f::lns_ip])
        return drop_packet(env, counter::subscriber_source_ip_did_not_match_with_lns_ip);

    fabric_hdr_st& fab = start_fabric_header(env, env->fabric_rewrite(), fab_f::l2::layout);
    fab.set(fab_f::nph_type, NPH_XC_AC_VPDN)
        .set(fab_f::rbh, hash_get_fab_rbh_bits(env->l3_raw_hash))
        .set(fab_f::qos_info, env->internal_qos_info.info16)
        .set(fab_f::l2::l2_encaps_sz, env->baf[baf_f::l3_offset])
        .set(session_ids, ids);
    // The egress side reads this bit back as `is_control`, to choose the class of the subscriber's
    // tags.
    if (is_ppp_control_protocol(load_be<u16>(ppp.data()))) fab.set(fab_f::critical_inject, 1);
    // Taken from the IP length, not the buffer, so link padding is left behind. If the PPP
    // protocol lies 38 bytes into a 1500-byte packet, 1462 bytes are sent.
    const u32 length = start_of(ip) + ip.packet_length() - ppp.data();
    return transmit(env, {fabric_bytes(fab, fab_f::l2::layout), {}, ppp.data(), length}, DISP_TO_FAB);
}

void l2tpv2_disp_egr_xc_ac_vpdn(env_t env) {
    const fabric_hdr_st& fab = received_fabric_header(env);
    const l2tp_sid_leaf_type* const session = find_l2tp_session(env, fab[session_ids]);
    if (!session) return;

    // Only the extension knows who the subscriber is.
    env->egr_uidb_index = (*session)[l2tp_f::output_uidb];
    read_entry<EGR_UIDB_STR>(env->egr_uidb_index, env->egr_uidb);
    // Must be tested before the extension is read, since the MAC address and the PPPoE session
    // come from there.
    if (!env->egr_uidb[egr_l2_f::ext_req])
        return void(drop_packet(env, counter::drop_due_to_invalid_table_content));
    read_entry<EGR_UIDB_EXT_STR>(env->egr_uidb_index, env->egr_uidb_ext);
    env->egr_port_id = env->egr_uidb[uidb_egr_st::port_id];
    // The port has to be taken before the header is written, because the source address is that
    // port's. A non-zero result ends the work on this packet.
    if (take_egr_port(env)) return;

    // The PPP frame lies directly behind the fabric header. The new header is built apart, in
    // `packet_rewrite`, and goes out as a separate piece ahead of it.
    const u8* const ppp = env->pkt_start + fab_f::l2::layout.length;
    const u32 length = env->length_from(ppp);
    transmit_to_line(env,
                     {write_subscriber_header(env, fab[fab_f::critical_inject], length), {}, ppp, length});
}

}  // namespace fwd
