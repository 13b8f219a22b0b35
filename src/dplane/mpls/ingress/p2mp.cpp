// The label of a point-to-multipoint tree at ingress: the packet crosses the fabric once, as multicast, to
// every card that has a branch of the tree or receivers for what it carries.
#include "dplane/callouts/mpls_ingress.h"
#include "dplane/mpls/ingress/packet.h"
#include "dplane/punt/mpls.h"
#include "npu/fabric.h"
#include "npu/tail.h"

namespace fwd {

namespace {

using tree_f = struct label_leaf_f::p2mp;
using mldp_f = struct nrldi_f::mldp;

// `payload.offset` counts from the tree's label. It stays right when that label is replaced, since
// mpls_ing_impose_process overwrites it in place and keeps any further labels outside the packet.
struct tree_packet {
    env_t env;
    mpls_hdr_st& label;
    tree_payload payload;

    // Null if the payload is of another family, or cut.
    template <class Header>
    const Header* header() const {
        if (payload.ip_version != family_of<Header>::version) return nullptr;
        return header_in<Header>(env->bytes_from(start_of(label) + payload.offset));
    }

    // Of an mLDP tree, whose entry is `nrldi`.
    u16 customer_vrf() const {
        return payload.ip_version == 6 ? env->nrldi[mldp_f::v6_vrf_id] : env->nrldi[mldp_f::v4_vrf_id];
    }
};

// A router that both forwards and receives answers a ping along the tree as well as passing it on.
void p2mp_oam_check(const tree_packet& packet) {
    const auto* const ip = packet.header<ipv4_hdr_st>();
    if (packet.env->label_leaf[tree_f::p2mp_bud_node] && ip && ip->dst.value() >> 24 == 127)
        enable_tail_processing(packet.env, tail_proc_mpls_ing_p2mp);
}

// The hash picks one of the leaf's paths: with a hash of 10 and 4 paths, the entry at `nrldi_ptr`
// + 2. A count of 0 has to be refused first, as the remainder would be undefined.
func_rc_e read_mldp_entry(env_t env) {
    const u8 paths = env->label_leaf[label_leaf_f::ecmp_size];
    if (paths == 0) return drop_packet(env, counter::invalid_ecmp_size_using_nrldi_on_ingress);
    if (!read_entry<NR_LDI_STR>(env->label_leaf[tree_f::nrldi_ptr] + env->l3_raw_hash % paths, env->nrldi))
        return drop_invalid_entry(env);
    return env->nrldi[nrldi_f::mldp] ? RC_SUCCESS : drop_packet_no_counter(env);
}

// The customer's PIM speaks to this router too.
template <class Header>
void peek_for_pim(const tree_packet& packet) {
    // The packet is not consumed: the tail step gets what it needs through `mvpn_decap_data`, and
    // forwarding goes on.
    const env_t env = packet.env;
    const Header* const ip = packet.header<Header>();
    if (!ip || !is_all_pim_routers(ip->dst)) return;
    env->mvpn_decap_data = {.tunnel_ifh = env->nrldi[mldp_f::lmdt],
                            .encap_size = u16(packet.payload.offset),
                            .vrf_id = packet.customer_vrf()};
    count(env, family_of<Header>::pim_all_routers_detected);
    enable_tail_processing(env, tail_proc_mvpn_pim_all);
}

fabric_hdr_st& write_tree_header(const tree_packet& packet) {
    using f = fab_f::mc;
    const env_t env = packet.env;
    const label_ufib_leaf_fields_st& leaf = env->label_leaf;
    // A rerouted tree uses the backup's group and slot mask together; taking one from each would
    // address the wrong cards.
    const p2mp_fab_info_st group =
        is_rerouted(leaf[tree_f::fab_info]) ? leaf[tree_f::backup_fab_info] : leaf[tree_f::fab_info];
    fabric_hdr_st& fab = start_fabric_header(env, env->fabric_rewrite(), f::layout)
                             .set(fab_f::nph_type, NPH_IPV4_MULTICAST)
                             .set(fab_f::multicast_flag, 1)
                             .set(fab_f::multicast_group, group[p2mp_fab_info_st::mgid])
                             .set(fab_f::fgid, group[p2mp_fab_info_st::slotmask])
                             .set(fab_f::rbh, hash_get_fab_rbh_bits(env->l3_raw_hash))
                             .set(f::input_if_handle, env->ing_uidb[ing_l3_f::uidb_ifhandle])
                             .set(f::raw_hash, env->l3_raw_hash)
                             .set(f::p2mp, 1)
                             .set(f::local_receivers, leaf[tree_f::p2mp_ip_lookup]);
    // `nrldi` has been read for an mLDP tree alone. For any other it may hold anything, so the RPF
    // id comes from the leaf.
    if (!leaf[tree_f::mldp_tunnel]) return fab.set(f::rpf_id, leaf[tree_f::rpf_id]);
    return fab.set(f::vrf2, packet.customer_vrf())
        .set(f::tunnel_ifh, env->nrldi[mldp_f::lmdt])
        .set(f::rpf_id, env->nrldi[mldp_f::rpf_id]);
}

// Adds a pass for the next segment beside the copy that crosses the fabric now. A packet that came
// through take_in hands on a TTL already lowered by one.
void ask_for_next_segment(const tree_packet& packet) {
    const env_t env = packet.env;
    multipass_param_t& next = env->multipass_param;
    next.entry_code = SEGMC_ING;
    next.internal_qos_info = env->internal_qos_info;
    next.segmc_ing = {.encap_id = env->nrldi[mldp_f::encap_id],
                      .ip_offset = packet.payload.offset,
                      .input_ifh = env->ing_uidb[ing_l3_f::uidb_ifhandle],
                      .mpls_ttl = packet.label.ttl(),
                      .v6_payload = packet.payload.ip_version == 6};
    enable_tail_processing(env, tail_proc_multipass);
}

}  // namespace

packet_disposed mpls_ing_p2mp(mpls_packet& labelled, bool with_features) {
    auto& [env, top, frame] = labelled;
    const label_ufib_leaf_fields_st& leaf = env->label_leaf;
    const bool mldp = leaf[tree_f::mldp_tunnel];
    const tree_packet packet{env, *top, find_tree_payload(env, *top, counter::mpls_ingress_invalid_label)};
    // A real payload lies behind at least the tree's own label, so an offset of 0 can only mean
    // that none was found.
    if (!packet.payload.offset) return {};

    p2mp_oam_check(packet);
    // Comes before the peeks and the fabric header, both of which read `nrldi`.
    if (mldp && read_mldp_entry(env)) return {};
    if (mldp && leaf[tree_f::mldp_peek]) {
        // At most one of the two acts, because tree_packet::header answers null for the other IP
        // version.
        peek_for_pim<ipv4_hdr_st>(packet);
        peek_for_pim<ipv6_hdr_st>(packet);
    }
    if (leaf[tree_f::mldp_signal]) return punt_process_mpls_ing(env, *top, mpls_punt::for_us);
    if (leaf[tree_f::mldp_ing_drop])
        return drop_packet(env, counter::lsm_dropped_due_to_ingress_drop_flag_on_label);

    // The final argument says that the leaf needs no counting, so the imposition leaves its
    // counter alone.
    if (l3_prep_label_if_present(env, label_slot::te_tunn, leaf[tree_f::igp_local_label]))
        mpls_ing_impose_process(labelled, true);
    fabric_hdr_st& fab = write_tree_header(packet);
    if (mldp && env->nrldi[mldp_f::segmc]) ask_for_next_segment(packet);

    // follow_label returns as soon as a tree has taken the packet and never reaches its own call
    // for point 3, so it is made here.
    if (with_features && feature_callout_mpls_ing<3>(env, *top) == FEATURE_RC_PKT_DISPOSED) return {};
    plat_fab_hdr_write_qos_info(env, fab);
    // packet_from prepared the frame for unicast. Without this the multicast header just written
    // would not be the one described to the fabric.
    frame.encap1 = fabric_bytes(fab, fab_f::mc::layout);
    return transmit(env, frame, DISP_TO_FAB);
}

}  // namespace fwd
