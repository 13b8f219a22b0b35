// Recursive routes: up to three levels of R-LDIs before the next hop. Only the first level's member
// crosses the fabric; the egress stage chooses the deeper ones again from the hash.
#include "dplane/ip/ingress/chain.h"
#include "dplane/ip/leaf_labels.h"

namespace fwd {

namespace {

func_rc_e follow_to_next_hop(ing_chain chain, const rldi_fields_st& path) {
    return l3_ing_process_base_nrldi(chain, path[rldi_f::ldi_ptr], path[rldi_f::ldi_num_paths]);
}

// The levels under `rldi`.
func_rc_e l3_ing_process_2nd_rldi(ing_chain chain) {
    const env_t env = chain.env;
    rldi_fields_st above = env->rldi;
    for (const counter empty_group : {counter::invalid_ecmp_size_using_rldi2_on_ingress,
                                      counter::invalid_ecmp_size_using_rldi3_on_ingress}) {
        const u8 paths = above[rldi_f::ldi_num_paths];
        if (paths == 0) return drop_packet(env, empty_group);
        const u8 member = ecmp_member(hash_get_2nd_rldi_bits(chain.hash), paths);
        const auto* const path = table_entry<R_LDI_STR>(above[rldi_f::ldi_ptr] + member);
        if (!path) return drop_invalid_entry(env);

        l3_add_bgp_label(env, above, *path);
        above = *path;
        if (above[rldi_f::nrldi]) break;
    }
    return follow_to_next_hop(chain, above);
}

}  // namespace

func_rc_e l3_ing_follow_1st_rldi(ing_chain chain) {
    const env_t env = chain.env;
    const entry_ref<ip_ufib_leaf_st>& leaf = env->dst_leaf;
    const entry_ref<rldi_fields_st>& path = env->rldi;
    const bool leaf_labels = !leaf[leaf_f::r_no_labels] && !chain.thread.pw_span;
    bool next_hop_follows = false;
    if (path[rldi_f::nrldi_fast]) {
        if (leaf_labels && leaf[leaf_f::any_label_valid])
            l3_add_ip_leaf_label(env, path[rldi_f::lbl_or_sid_offset]);
        next_hop_follows = true;
    } else if (path[rldi_f::ext_lspa_or_srv6a]) {
        l3_add_leaf_ext_label(env, leaf[leaf_f::r_fwd::ext_lspa_ptr]);
        next_hop_follows = path[rldi_f::nrldi];
    } else if (leaf_labels) {
        l3_add_ip_leaf_label(env, path[rldi_f::lbl_or_sid_offset]);
    }
    return next_hop_follows ? follow_to_next_hop(chain, path) : l3_ing_process_2nd_rldi(chain);
}

func_rc_e l3_ing_process_1st_rldi_mpls(ing_chain chain, u32 rldi_ptr, u8 ecmp_size) {
    const env_t env = chain.env;
    if (!choose_1st_rldi(chain, rldi_ptr, ecmp_size, counter::invalid_ecmp_size_using_rldi1_mpls_on_ingress))
        return RC_PKT_DISPOSED;

    const entry_ref<rldi_fields_st>& path = env->rldi;
    if (path[rldi_f::ext_lspa_or_srv6a])
        l3_add_leaf_ext_label(env, env->label_leaf[label_leaf_f::r_fwd::ext_lspa_ptr]);
    else
        l3_add_mpls_leaf_label(env, path[rldi_f::lbl_or_sid_offset]);
    return path[rldi_f::nrldi] ? follow_to_next_hop(chain, path) : l3_ing_process_2nd_rldi(chain);
}

}  // namespace fwd
