// Entering a multicast VPN's core at egress. For each tree the fabric header moves aside, the tree's
// headers are written in the gap, and the result is replicated as a packet of the core.
#include <utility>

#include "dplane/entries.h"
#include "dplane/mpls/egress/p2mp.h"
#include "dplane/multicast/egress.h"
#include "dplane/multicast/mvpn.h"
#include "dplane/replication/engine.h"

namespace fwd {

namespace {

using tree_f = mvpn_encap_ole_st;

// Works in both directions: backwards to open a gap in front of the packet, forwards to swallow
// headers that are no longer wanted. Old and new place overlap when the shift is shorter than the
// fabric header, hence memmove.
void ipmc_encap_adjust_headers(env_t env, u8* new_start) {
    std::memmove(new_start, env->pkt_start, ipmc_fabric_length);
    env->curr_pkt_len = env->length_from(new_start);
    env->pkt_start = new_start;
}

// Opens `length` bytes in front of the customer's packet. Without an answer, the copy has been dropped.
template <class Header>
u8* open_room(env_t env, const Header& ip, const mvpn_encap_ole_st& tree, u32 length) {
    using Family = family_of<Header>;
    // The size is taken from the IP header, so link padding does not count. With an MTU of 1500, a
    // packet of 1480 bytes fits under one label (1484) but not inside GRE (1480 + 24 = 1504).
    if (ip.packet_length() + length > tree[Family::mdt_mtu]) {
        drop_packet(env, Family::multicast_mvpn_encap_mtu_exceed);
        return nullptr;
    }
    // Room is made in front of the fabric header, which then moves to the new start. That leaves
    // the gap between it and the customer's packet, and the gap is what the caller gets.
    u8* const start = prepend(env, env->pkt_start, length);
    if (!start) return nullptr;
    ipmc_encap_adjust_headers(env, start);
    return env->network_start = start + ipmc_fabric_length;
}

// The outer packet is always IPv4; the customer's family survives only in the GRE protocol field.
template <class Header>
void process_mvpn_encap(env_t env, const Header& ip, const mvpn_encap_ole_st& tree) {
    u8* const room = open_room(env, ip, tree, sizeof(mdt_hdr_st));
    if (!room) return;

    // The tree's checksum is that of a header without type of service, length and id.
    const u8 tos = received_fabric_header(env)[fab_f::mc::tunnel_qos];
    const u16 length = ip.packet_length() + sizeof(mdt_hdr_st), id = get_random(env);
    // Replaces the zero words that the stored checksum assumes, which saves summing the whole
    // header. A tos of 0xB8 and a length of 1504 give 0x00B805E0: the first half is the tos in its
    // 16-bit word, the second the length. TTL and protocol are not adjusted, so the stored
    // checksum must already include the 255 and GRE written below.
    const u16 checksum = ipv4_incremental_checksum_long(
        ipv4_incremental_checksum_long(tree[tree_f::checksum], 0, tos << 16 | length), 0, id);
    header_at<mdt_hdr_st>(room) = {.ip = {.version_ihl = ipv4_hdr_st::no_options,
                                          .tos = tos,
                                          .total_length = be16(length),
                                          .id = be16(id),
                                          .ttl = 255,
                                          .protocol = IP_PROTO_GRE,
                                          .checksum = be16(checksum),
                                          .src = be32(tree[tree_f::ip_sa]),
                                          .dst = be32(tree[tree_f::ip_da])},
                                   .gre = {.protocol = be16(family_of<Header>::ether_type)}};
    // The copy is now a packet of the core, so it is routed as IPv4 in VRF 0 and no longer in the
    // customer's.
    ipmc_egr_part1<ipv4_family>(env, 0, ENCAP_CORE, ipmc_egr_type_e::encap);
}

template <class Header>
void process_mvpn_mldp_encap(env_t env, const Header& ip, const mvpn_encap_ole_st& tree) {
    // Built before the room is opened because the stack decides its size: 8 bytes for IPv6, and
    // for IPv4 either 4, or 8 with the null label.
    const tree_labels<family_of<Header>> labels{tree[tree_f::local_label],
                                                bool(tree[tree_f::mldp_v4_exp_null])};
    u8* const room = open_room(env, ip, tree, labels.length());
    if (!room) return;

    const fabric_hdr_st& fab = received_fabric_header(env);
    // A packet that came from another segment carries on with the label TTL it arrived with,
    // brought along in the fabric header. Any other takes its own TTL or 255, as propagation is
    // configured.
    labels.write(room, fab[fab_f::qos_info].qos_exp,
                 fab[fab_f::mc::seg_mc] ? fab[fab_f::mc::segment_ttl] : tree_label_ttl(env, ip.ttl));
    mpls_egr_p2mp(env);
}

// Each copy shifts the packet's start and writes over the end of the old fabric header, so the
// state is restored after every round, dropped copies included. A tree without a table entry costs
// its own copy and no other.
template <class Header>
void copy_into_trees(env_t env, const Header& ip, u32 first, u32 count) {
    const inline_replication_state_st saved(env);
    for (u32 n = 0; n < count; ++n) {
        const mvpn_encap_ole_st* const tree = table_entry<MVPN_ENCAP_OLE_STR>(first + n);
        if (!tree)
            drop_packet(env, counter::drop_due_to_invalid_table_content);
        else if ((*tree)[tree_f::mldp])
            process_mvpn_mldp_encap(env, ip, *tree);
        else
            process_mvpn_encap(env, ip, *tree);
        saved.restore_inline_state();
    }
}

template <class Family>
void encapsulate(env_t env) {
    using f = mvpn_encap_res_st;
    const fabric_hdr_st& fab = received_fabric_header(env);
    const mvpn_encap_res_st* const encap = find_mvpn_encap<Family>(env, fab[fab_f::mc::encap_id]);
    if (!encap) return;

    copy_into_trees(env, ip_header<Family>(env), (*encap)[f::encap_ole_base], (*encap)[f::encap_ole_cnt]);
    // Reads the fabric header again after the tree copies, and so depends on their having restored
    // it. Local delivery needs both the route's flag and the entry's. The drop below is for a
    // packet that had neither a tree nor local receivers.
    if (fab[fab_f::mc::local_receivers] && (*encap)[f::local_decap])
        ipmc_egr_part1<Family>(env, fab[fab_f::mc::vrf2], ENCAP_VRF, ipmc_egr_type_e::reg);
    else if ((*encap)[f::encap_ole_cnt] == 0)
        drop_packet(env, counter::mvpn_no_encap_ole);
}

}  // namespace

void ipmc_encap_egr_fwd(env_t env) {
    // Has to come before the first copy: the same buffer is used again for every tree and then for
    // local receivers.
    keep_packet_for_copies(env);
    env->network_start = multicast_packet(env);
    switch (ip_version_of(env->bytes_from(env->network_start))) {
    case 4: return encapsulate<ipv4_family>(env);
    case 6: return encapsulate<ipv6_family>(env);
    default: drop_packet(env, counter::mvpn_encap_sanity_failed);
    }
}

void mvpn_turnaround(env_t env, u32 encap_id) {
    count(env, counter::mvpn_or_mldp_turnaround_occurred);
    // Moves the fabric header over the outer headers, 24 bytes for GRE, so that the customer's
    // packet lies directly behind it as ipmc_encap_egr_fwd expects. The size is zeroed in the same
    // step, or those bytes would be stepped over a second time.
    ipmc_encap_adjust_headers(env, env->pkt_start + std::exchange(env->ipmc_rep_data.decap_size, 0));
    // Makes the header look like one from ingress for a packet entering the core. Clearing
    // local_receivers keeps encapsulate from delivering in the VRF as well as into the trees.
    received_fabric_header(env)
        .set(fab_f::mc::encap_id, encap_id)
        .set(fab_f::mc::encap, 1)
        .set(fab_f::mc::p2mp, 0)
        .set(fab_f::mc::local_receivers, 0);
    ipmc_encap_egr_fwd(env);
}

}  // namespace fwd
