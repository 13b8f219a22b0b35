/*
 * Takes the ingress walk on where the inline steps of chain.h meet an entry that asks for more
 * than a plain route. The next-hop step expects `nrldi` to point at the chosen member; it writes
 * the fabric header, collects labels and ends at a receive adjacency, a tunnel or a collapsed
 * chain. A label gained on the way turns the header already written into its MPLS form. State
 * passes through the environment, so the order of the steps matters.
 */
#include "dplane/ip/ingress/chain.h"

#include "dplane/entries.h"
#include "dplane/lag/lag.h"
#include "dplane/pbr/pbts.h"

namespace fwd {

u32 ing_chain::l3_length() const {
    if (thread.ipv4) return header_at<ipv4_hdr_st>(env->ing_l3_hdr).packet_length();
    if (thread.ipv6) return header_at<ipv6_hdr_st>(env->ing_l3_hdr).packet_length();
    // A pass of no family, such as `vpws_span`, counts 0. For MPLS the top label comes off only
    // where `l2_uidb` is clear: a frame length of 104 then gives 100.
    if (!thread.mpls) return 0;
    return env->protocol_frame_len - (env->baf[baf_f::l2_uidb] ? 0 : sizeof(mpls_hdr_st));
}

// The member choices and the hash already in the header stay as they are for the egress walk.
void convert_to_mpls_unicast(fabric_hdr_st& fab) {
    fab.set(fab_f::nph_type, NPH_MPLS).set(fab_f::uni::vrf, 0);
}

void convert_to_mpls_nhindex(fabric_hdr_st& fab, mpls_label_st out_label, bool present) {
    // `write_nhindex_header` leaves `v6` unset for MPLS, so it is cleared here. The label's `eos`
    // bit carries `present`.
    fab.set(fab_f::nph_type, NPH_MPLS_NHINDEX)
        .set(fab_f::nhindex::v6, 0)
        .set(fab_f::nhindex::out_label, out_label.set(mpls_label_st::eos, present)[mpls_label_st::word]);
}

void convert_to_mpls(ing_chain chain) {
    if (!chain.by_nhindex()) return convert_to_mpls_unicast(chain.fab());

    // The egress stage will not see the NR-LDI, so its label is counted here.
    const entry_ref<nrldi_st>& hop = chain.env->nrldi;
    convert_to_mpls_nhindex(chain.fab(), hop[nrldi_f::output_label], hop[nrldi_f::label_1_valid]);
    count_pair(chain.env, hop[nrldi_f::label_stats_index], chain.labelled_length());
}

void write_nrldi_nhindex_header(ing_chain chain) {
    write_nhindex_header(chain, chain.env->nrldi[nrldi_f::non_te::nhindex]);
    // An IP packet keeps its IP form until `collect_local_label` finds that it has a label.
    if (chain.thread.mpls) convert_to_mpls(chain);
}

func_rc_e l3_ing_choose_lag_member(ing_chain chain, u16 lag_id) {
    const std::optional<lag_member> member =
        lag_process_common_ing(chain.env, lag_id, hash_get_lag_bits(chain.hash));
    if (!member) return RC_PKT_DISPOSED;
    chain.fab().set(fab_f::uni::lagm, member->lagm);
    return RC_SUCCESS;
}

func_rc_e l3_ing_process_rx_adj_slow(ing_chain chain) {
    const env_t env = chain.env;
    const rxadj_fields_st& adjacency = env->rx_adj;
    if (any_set(adjacency, rxadj_f::rx_drop, rxadj_f::rx_punt, rxadj_f::rp_destined, rxadj_f::rx_adj_null0))
        return l3_ing_process_rx_adj_bf_a_exceptions(chain);

    if (adjacency[rxadj_f::rx_lag_adj] &&
        lag_process_l3_adj_ing(env, env->ing_l3_hdr, chain.fab(), chain.hash))
        return RC_PKT_DISPOSED;
    // The GRE pass lacks `may_enter_tunnel`, so a packet just encapsulated does not enter a second
    // tunnel here.
    if (chain.thread.may_enter_tunnel && adjacency[rxadj_f::iptunl_adj] && adjacency[rxadj_f::gre_adj])
        gre_encap_ing(env);
    if (adjacency[rxadj_f::pwhe]) return drop_packet(env, counter::pwhe_encap_not_supported);
    if (adjacency[rxadj_f::remote_rack]) return drop_packet_no_counter(env);  // there is no other rack
    return RC_SUCCESS;
}

namespace {

// The egress stage finds the next hop again by its local label.
void collect_local_label(ing_chain chain) {
    const env_t env = chain.env;
    const bool has_local_label = env->nrldi[nrldi_f::local_label_valid];
    // Converted before the local label takes its slot, as the next-hop-index form counts the
    // labels collected so far.
    if (!chain.thread.mpls && (has_local_label || env->flags.mpls_label_exist)) convert_to_mpls(chain);
    if (has_local_label)
        l3_prep_wr_label(env, label_slot::igp, env->nrldi[nrldi_f::local_label]);
    else if (env->flags2.xid_enabled)
        env->flags2.xid_no_local_label = true;
}

// In a tunnel it finds only the tunnel, so the label for the far end goes on here.
void collect_tunnelled_label(ing_chain chain) {
    const env_t env = chain.env;
    const entry_ref<nrldi_st>& hop = env->nrldi;
    if (hop[nrldi_f::ipldp_frr_te]) {
        if (hop[nrldi_f::local_label_valid])
            l3_prep_wr_label(env, label_slot::te_tunn, hop[nrldi_f::local_label]);
        return;
    }
    if (hop[nrldi_f::label_1_valid]) l3_prep_wr_label(env, label_slot::igp, hop[nrldi_f::output_label]);
    // Counted once the label is in its slot, so that the length includes it.
    count_pair(env, hop[nrldi_f::label_stats_index], chain.labelled_length());
}

}  // namespace

func_rc_e l3_ing_process_nrldi_slow(ing_chain chain, u8 member, bool save_labels) {
    const env_t env = chain.env;
    const entry_ref<nrldi_st>& hop = env->nrldi;
    // `member` stays the hash's choice, for the header and the tunnel; only the collapsed chain
    // gets `selector`.
    u8 selector = member;
    if (hop[nrldi_f::pbts] && pbts_process_ing(env, selector, chain.hash)) return RC_PKT_DISPOSED;
    if (chain.thread.mpls)
        env->mpls.latest_nrldi = {hop[nrldi_f::label_1_valid] != 0, hop[nrldi_f::te_ip_frr_adj] != 0};
    if (hop[nrldi_f::ldi_collapsed]) {
        env->output_ifh = hop[nrldi_f::collapsed::egr_ifhandle];
        return l3_ing_process_te_collapsed_chain(chain, selector);
    }

    env->output_ifh = hop[nrldi_f::egress_ifhandle];
    // This must precede the labels: written after them, it would set an IP packet's type back from
    // MPLS.
    write_nrldi_header(chain, member);
    if (hop[nrldi_f::bvi] && l3_ing_bvi(env)) return RC_PKT_DISPOSED;
    if (hop[nrldi_f::mldp]) return drop_packet_no_counter(env);

    if (hop[nrldi_f::rx_adj]) {
        if (save_labels && chain.labels_own_header()) collect_local_label(chain);
        return l3_ing_process_rx_adj(chain, hop[nrldi_f::non_te::rx_adj_ptr]);
    }
    if (!hop[nrldi_f::te_ip_frr_adj]) return l3_ing_exception(chain, ing_fwd_punt::no_rx_adj);
    collect_tunnelled_label(chain);
    return l3_ing_process_pri_te_nh(chain, hop[nrldi_f::te_nh::te_nh_adj_ptr], member);
}

}  // namespace fwd
