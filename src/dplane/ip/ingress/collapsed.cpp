// Collapsed chains: the NR-LDI holds all that its adjacency would say, and a transmit adjacency all that
// its backup would. The real adjacency is read only while some path in the router is being rerouted.
#include "dplane/ip/ingress/chain.h"

namespace fwd {

func_rc_e l3_ing_process_te_collapsed_chain(ing_chain chain, u8 nrldi_selector) {
    using f = nrldi_f;
    const env_t env = chain.env;
    const entry_ref<nrldi_st>& hop = env->nrldi;

    bool reroute = hop[f::collapsed::tunnel_over_tunnel];
    if (!reroute && (env->global_uidb_reg.frr_active || (chain.thread.mpls && env->flags.nf_sampled))) {
        if (!read_entry<RX_ADJ_STR>(hop[f::non_te::rx_adj_ptr], env->rx_adj)) return drop_invalid_entry(env);
        reroute = env->rx_adj[rxadj_f::adj_down];
    }
    if (reroute)
        return l3_ing_process_bkup_te_collapsed_chain(chain, hop[f::non_te::tx_adj_ptr], nrldi_selector,
                                                      false);
    if (hop[f::collapsed::drop]) return l3_ing_exception(chain, ing_fwd_punt::collapsed_drop);

    write_nrldi_header(chain, nrldi_selector);
    if (hop[f::local_label_valid]) l3_prep_wr_label(env, label_slot::igp, hop[f::local_label]);
    if (!chain.thread.mpls && env->flags.mpls_label_exist) {
        convert_to_mpls(chain);
        if (!hop[f::collapsed::lag] && !chain.by_nhindex())
            count_pair(env, hop[f::label_stats_index], chain.labelled_length());
    }
    return hop[f::collapsed::lag] ? l3_ing_choose_lag_member(chain, hop[f::collapsed::lag_id]) : RC_SUCCESS;
}

func_rc_e l3_ing_process_bkup_te_collapsed_chain(ing_chain chain, u32 tx_adj_ptr, u8 nrldi_selector,
                                                 bool use_label_leaf) {
    using f = txadj_f::collapsed;
    const env_t env = chain.env;
    const bool mpls = chain.thread.mpls;
    if (!read_entry<TX_ADJ_STR>(tx_adj_ptr, env->tx_adj)) return drop_invalid_entry(env);
    const txadj_fields_st& backup = env->tx_adj;
    env->flags.ing_te_nh_bkup_egr_sr_te_thread = true;
    if (backup[f::drop]) return l3_ing_exception(chain, ing_fwd_punt::bkup_tx_adj_drop);

    if (use_label_leaf)
        l3_prep_label_if_present(env, label_slot::mp, env->label_leaf[label_leaf_f::collapsed::mp_label]);
    else if (env->nrldi[nrldi_f::label_2_valid])
        l3_prep_wr_label(env, label_slot::mp, env->nrldi[nrldi_f::collapsed::mp_label]);

    const bool by_nhindex = backup[f::nh_id_valid];
    if (by_nhindex)
        write_nhindex_header(chain, backup[f::nhindex]);
    else
        write_unicast_header(chain, nrldi_selector);

    const u32 label_stats =
        use_label_leaf ? env->label_leaf[label_leaf_f::stats_ptr] : env->nrldi[nrldi_f::label_stats_index];
    if (mpls) count_pair(env, label_stats, chain.labelled_length());

    const bool gains_label =
        l3_prep_label_if_present(env, label_slot::te_tunn, backup[f::local_label]) && !mpls;
    if (by_nhindex && (mpls || gains_label))
        convert_to_mpls_nhindex(chain.fab(), backup[f::output_label], !backup[f::out_label_invalid]);
    if (gains_label && by_nhindex) count_pair(env, label_stats, chain.labelled_length());
    if (gains_label && !by_nhindex) convert_to_mpls_unicast(chain.fab());

    const u32 replaced_label = mpls && env->flags.mpls_label_exist ? sizeof(mpls_hdr_st) : 0;
    count_pair(env, backup[txadj_f::adj_stats_index], chain.labelled_length() - replaced_label);
    return backup[f::lag] ? l3_ing_choose_lag_member(chain, backup[f::lag_id]) : RC_SUCCESS;
}

}  // namespace fwd
