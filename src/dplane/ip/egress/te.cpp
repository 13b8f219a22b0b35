// Traffic-engineering next hops at egress: a tunnel's labels and counts, and the fast reroute to its backup
// while the primary's receive adjacency is down.
#include "dplane/ip/egress/chain.h"
#include "npu/fabric.h"
#include "npu/label_stack.h"
#include "tables/memory.h"

namespace fwd {

namespace {

// The next hop is no tunnel of the route's, but the protection of an IP or LDP path.
bool protects_ip_path(env_t env) { return env->nrldi[nrldi_f::ipldp_frr_te]; }

bool is_down(env_t env, u32 rx_adj_ptr) {
    return !read_entry<RX_ADJ_STR>(rx_adj_ptr, env->rx_adj) || env->rx_adj[rxadj_f::adj_down];
}

// On the counter of `te_nh`, with the labels collected so far.
void count_on_tunnel(const egr_chain& chain, u32 overhead = sizeof(mpls_hdr_st)) {
    const env_t env = chain.env;
    count_pair(env, env->te_nh[te_nh_f::te_nh_stats_ptr],
               chain.l3_length() + overhead + impose_label_len(env));
}

// Leaves the counting, and the tunnel's stack, to the imposer of the labels.
void start_sr_te_thread(env_t env) {
    env->flags.ing_te_nh_bkup_egr_sr_te_thread = true;
    env->mpls.sr_te_nh_stats_ptr = env->te_nh[te_nh_f::te_nh_stats_ptr];
    env->lagm = received_fabric_header(env)[fab_f::uni::lagm];
}

func_rc_e follow_sr_te(const egr_chain& chain) {
    const te_nh_adjacency_st& tunnel = chain.env->te_nh;
    return l3_egr_follow_sr_te_next_hops(chain, tunnel[te_nh_f::lspa_nr_ldi_ptr],
                                         tunnel[te_nh_f::sr_te::ecmp_size]);
}

// Collects the label of the primary tunnel in `te_nh`, and counts the tunnel's traffic where it is the
// tunnel's own.
void collect_primary_tunnel_label(const egr_chain& chain) {
    const env_t env = chain.env;
    const bool has_igp_label = env->nrldi[nrldi_f::label_1_valid];
    const bool pushed =
        l3_prep_label_if_present(env, label_slot::te_tunn, env->te_nh[te_nh_f::te_tunnel_label]);
    if (pushed && has_igp_label && chain.pass == egr_pass::p2mp) env->flags.mpls_stack_exists = true;

    const bool counts = chain.pass == egr_pass::ipv4 ? has_igp_label : chain.pass != egr_pass::pwhe_encap;
    if (counts && !protects_ip_path(env))
        count_on_tunnel(chain, is_gre(chain.pass) ? 0 : sizeof(mpls_hdr_st));
}

// The labels of the repair path, in place of that of the path which is down.
void collect_repair_labels(env_t env) {
    const entry_ref<nrldi_st>& hop = env->nrldi;
    env->flags.mpls_stack_exists = true;
    l3_prep_invalid_label(env, label_slot::igp);
    if (!hop[nrldi_f::ldp_bkup_label_valid]) return;

    if (hop[nrldi_f::frr::sr_bkup_lbl_vld])
        l3_prep_wr_label(env, label_slot::te_tunn, hop[nrldi_f::frr::sr_bkup_lbl]);
    l3_prep_label_if_present(env, label_slot::mp, hop[nrldi_f::te_nh::backup_ldp_label]);
    l3_prep_label_if_present(env, label_slot::igp, hop[nrldi_f::frr::pq_label]);
}

// The walk on by the backup of the tunnel in `te_nh`, or by the repair path of the IP path that it protects.
func_rc_e follow_backup_tunnel(const egr_chain& chain) {
    const env_t env = chain.env;
    te_nh_adjacency_st& tunnel = env->te_nh;
    if (protects_ip_path(env)) {
        collect_repair_labels(env);
    } else {
        l3_prep_label_if_present(env, label_slot::mp, tunnel[te_nh_f::merge_point_label]);
        count_on_tunnel(chain);
    }

    if (!read_entry<TE_NH_ADJ_STR>(tunnel[te_nh_f::rsvp::bu_te_nh_adj_ptr], tunnel))
        return chain.drop(counter::drop_due_to_invalid_table_content);
    if (chain.pass == egr_pass::l2flood && tunnel[te_nh_f::sr_te_head_srlg]) {
        start_sr_te_thread(env);
        return follow_sr_te(chain);
    }
    l3_prep_label_if_present(env, label_slot::te_tunn, tunnel[te_nh_f::te_tunnel_label]);
    count_on_tunnel(chain);
    return l3_egr_take_tx_adj(chain, tunnel[te_nh_f::rsvp::tx_adj_ptr]);
}

}  // namespace

func_rc_e l3_egr_follow_te_next_hop(const egr_chain& chain) {
    const env_t env = chain.env;
    te_nh_adjacency_st& tunnel = env->te_nh;
    if (!read_entry<TE_NH_ADJ_STR>(env->nrldi[nrldi_f::te_nh::te_nh_adj_ptr], tunnel))
        return chain.drop(counter::drop_due_to_invalid_table_content);
    if (env->nrldi[nrldi_f::label_1_valid])
        l3_prep_wr_label(env, label_slot::igp, env->nrldi[nrldi_f::output_label]);
    if (tunnel[te_nh_f::te_nh_incomplete]) return chain.drop(counter::te_next_hop_adjacency_incomplete);
    if (tunnel[te_nh_f::tunnel_over_tunnel]) return follow_backup_tunnel(chain);

    const bool has_path_state = tunnel[te_nh_f::tp_path_ss];
    if (tunnel[te_nh_f::sr_te_head_srlg] && !has_path_state) {
        if (!protects_ip_path(env) && chain.pass != egr_pass::pwhe_encap) start_sr_te_thread(env);
        return follow_sr_te(chain);
    }

    if ((has_path_state && is_down(env, tunnel[te_nh_f::path_ss_ptr])) ||
        is_down(env, tunnel[te_nh_f::rx_adj_ptr]))
        return follow_backup_tunnel(chain);
    collect_primary_tunnel_label(chain);
    return l3_egr_take_tx_adj(chain, tunnel[te_nh_f::rsvp::tx_adj_ptr]);
}

}  // namespace fwd
