// Traffic-engineering next hops at ingress, and fast reroute to their backups.
//
// An NR-LDI leads here either into a tunnel or, with `ipldp_frr_te`, along an ordinary path that a tunnel
// protects. The label that goes on is the local one, by which the egress stage finds the same next hop.
#include "dplane/ip/ingress/chain.h"

namespace fwd {

namespace {

using te_nh = te_nh_adjacency_st;

bool protects_plain_path(env_t env) { return env->nrldi[nrldi_f::ipldp_frr_te]; }
bool has_lone_label(env_t env) { return impose_label_len(env) <= sizeof(mpls_hdr_st); }

// A tunnel of one hop has a reserved label, and without another label the packet stays IP.
void label_ip_header(ing_chain chain, const te_nh& tunnel) {
    if (chain.thread.mpls) return;
    if (tunnel[te_nh_f::te_local_label][mpls_label_st::label] <= MPLS_MAX_RESERVED_LABEL &&
        has_lone_label(chain.env))
        chain.env->flags.mpls_label_exist = false;
    else
        convert_to_mpls(chain);
}

u32 local_label_length(const te_nh& tunnel) {
    return tunnel[te_nh_f::te_local_label][mpls_label_st::eos] * sizeof(mpls_hdr_st);
}

void l3_ing_process_pri_te_ipldp_frr(ing_chain chain, const te_nh& primary) {
    const env_t env = chain.env;
    l3_prep_label_if_present(env, label_slot::te_tunn, primary[te_nh_f::te_local_label]);
    if (chain.thread.mpls || !env->flags.mpls_label_exist) return;
    if (!env->nrldi[nrldi_f::label_1_valid] && has_lone_label(env))
        env->flags.mpls_label_exist = false;
    else
        convert_to_mpls_unicast(chain.fab());
}

void l3_ing_process_pri_te_labels_stats(ing_chain chain, const te_nh& primary) {
    const env_t env = chain.env;
    if (protects_plain_path(env)) return l3_ing_process_pri_te_ipldp_frr(chain, primary);

    if (!chain.thread.gre_encap)
        count_pair(env, primary[te_nh_f::te_nh_stats_ptr],
                   chain.labelled_length() + local_label_length(primary));
    l3_prep_wr_label(env, label_slot::te_tunn, primary[te_nh_f::te_local_label]);
    label_ip_header(chain, primary);
}

// The head of a segment-routed tunnel has its own group of next hops.
func_rc_e l3_ing_process_sr_te_nrldi(ing_chain chain, const te_nh& head) {
    const env_t env = chain.env;
    const u8 paths = head[te_nh_f::sr_te::ecmp_size];
    if (paths == 0) return drop_packet(env, counter::invalid_ecmp_size_using_nrldi_on_ingress);
    const u8 member = ecmp_member(hash_get_sr_te_nrldi_bits(chain.hash), paths);
    if (!read_entry<NR_LDI_STR>(head[te_nh_f::sr_te::nr_ldi_ptr] + member, env->nrldi))
        return drop_invalid_entry(env);

    const entry_ref<nrldi_st>& hop = env->nrldi;
    env->output_ifh = hop[nrldi_f::egress_ifhandle];
    chain.fab().set(fab_f::uni::nrldim, member);
    if (hop[nrldi_f::mldp]) return drop_packet_no_counter(env);
    if (!hop[nrldi_f::rx_adj]) return l3_ing_exception(chain, ing_fwd_punt::no_rx_adj);
    return l3_ing_process_rx_adj(chain, hop[nrldi_f::sr_te::rx_adj_ptr]);
}

func_rc_e drop_misplaced_sr_te(env_t env) {
    return drop_packet(env, counter::te_nh_is_incorrectly_pointing_to_sr_te_nrldi);
}

// Through the backup to the merge point, where the protected tunnel goes on. Both tunnels count the packet.
void reroute_tunnel(ing_chain chain, const te_nh& primary, const te_nh& backup) {
    const env_t env = chain.env;
    l3_prep_label_if_present(env, label_slot::mp, primary[te_nh_f::merge_point_label]);
    const u32 length = chain.thread.gre_encap ? chain.l3_length() : chain.labelled_length();
    if (!chain.thread.gre_encap) count_pair(env, primary[te_nh_f::te_nh_stats_ptr], length);

    l3_prep_wr_label(env, label_slot::te_tunn, backup[te_nh_f::te_local_label]);
    count_pair(env, backup[te_nh_f::te_nh_stats_ptr], length + local_label_length(backup));
    label_ip_header(chain, backup);
}

// Through the backup to a node from which the packet does not come back, under that node's labels.
void reroute_plain_path(ing_chain chain, const te_nh& backup) {
    const env_t env = chain.env;
    const entry_ref<nrldi_st>& hop = env->nrldi;
    const bool repair_labels = hop[nrldi_f::ldp_bkup_label_valid];
    if (local_label_length(backup)) {
        if (repair_labels) {
            l3_prep_invalid_label(env, label_slot::igp);
            l3_prep_label_if_present(env, label_slot::mp, hop[nrldi_f::te_nh::backup_ldp_label]);
            l3_prep_label_if_present(env, label_slot::igp, hop[nrldi_f::frr::pq_label]);
        }
        l3_prep_wr_label(env, label_slot::te_tunn, backup[te_nh_f::te_local_label]);
        if (!chain.thread.gre_encap)
            count_pair(env, backup[te_nh_f::te_nh_stats_ptr], chain.labelled_length());
    }

    if (chain.thread.mpls || !env->flags.mpls_label_exist) return;
    if (!repair_labels && has_lone_label(env))
        env->flags.mpls_label_exist = false;
    else
        convert_to_mpls(chain);
}

bool turns_back(ing_chain chain) {
    const env_t env = chain.env;
    return env->nrldi[nrldi_f::te_nh::uturn_check] && !chain.thread.intercept && !chain.thread.pw_span &&
           env->rx_adj[rxadj_f::if_handle] == env->ing_uidb[ing_l3_f::uidb_ifhandle];
}

func_rc_e l3_ing_process_bu_te_nh(ing_chain chain, const te_nh& primary, u8 nrldi_selector) {
    const env_t env = chain.env;
    te_nh backup;
    if (!read_entry<TE_NH_ADJ_STR>(primary[te_nh_f::rsvp::bu_te_nh_adj_ptr], backup))
        return drop_invalid_entry(env);
    env->flags.ing_te_nh_bkup_egr_sr_te_thread = true;
    write_unicast_header(chain, nrldi_selector);

    if (protects_plain_path(env)) {
        reroute_plain_path(chain, backup);
    } else {
        reroute_tunnel(chain, primary, backup);
        if (backup[te_nh_f::sr_te_head_srlg])
            return chain.thread.may_follow_sr_te ? l3_ing_process_sr_te_nrldi(chain, backup)
                                                 : drop_misplaced_sr_te(env);
    }

    if (const func_rc_e rc = l3_ing_process_rx_adj(chain, backup[te_nh_f::rx_adj_ptr])) return rc;
    if (turns_back(chain)) return drop_packet(env, counter::frr_uturn);
    return RC_SUCCESS;
}

bool is_bundle_only(const rxadj_fields_st& adjacency) {
    using f = rxadj_f;
    return adjacency[f::rx_lag_adj] &&
           !any_set(adjacency, f::rx_drop, f::rx_punt, f::rp_destined, f::rx_adj_null0, f::adj_down,
                    f::cgn_enabled, f::pwhe, f::iptunl_adj, f::remote_rack);
}

}  // namespace

func_rc_e l3_ing_process_pri_te_nh(ing_chain chain, u32 te_nh_adj_ptr, u8 nrldi_selector) {
    const env_t env = chain.env;
    te_nh primary;
    if (!read_entry<TE_NH_ADJ_STR>(te_nh_adj_ptr, primary)) return drop_invalid_entry(env);
    if (primary[te_nh_f::te_nh_incomplete]) return l3_ing_exception(chain, ing_fwd_punt::te_nh_incomplete);
    if (primary[te_nh_f::tunnel_over_tunnel]) return l3_ing_process_bu_te_nh(chain, primary, nrldi_selector);

    const bool has_path_state = primary[te_nh_f::tp_path_ss];
    if (primary[te_nh_f::sr_te_head_srlg] && !has_path_state) {
        if (!chain.thread.may_follow_sr_te) return drop_misplaced_sr_te(env);
        l3_ing_process_pri_te_labels_stats(chain, primary);
        return l3_ing_process_sr_te_nrldi(chain, primary);
    }

    // Whether the path is up is said by its own adjacency, or by one that stands for the whole path.
    const u32 rx_adj_ptr = primary[te_nh_f::rx_adj_ptr];
    if (!read_entry<RX_ADJ_STR>(has_path_state ? primary[te_nh_f::path_ss_ptr] : rx_adj_ptr, env->rx_adj))
        return drop_invalid_entry(env);
    if (env->rx_adj[rxadj_f::adj_down]) return l3_ing_process_bu_te_nh(chain, primary, nrldi_selector);
    if (has_path_state && !read_entry<RX_ADJ_STR>(rx_adj_ptr, env->rx_adj)) return drop_invalid_entry(env);

    // A packet that a bundle cannot take is not counted for the tunnel.
    const bool bundle_only = is_bundle_only(env->rx_adj);
    if (bundle_only && l3_ing_follow_rx_adj(chain)) return RC_PKT_DISPOSED;
    l3_ing_process_pri_te_labels_stats(chain, primary);
    return bundle_only ? RC_SUCCESS : l3_ing_follow_rx_adj(chain);
}

}  // namespace fwd
