#include "dplane/pbr/pbts.h"

#include "dplane/ingress_drop.h"
#include "dplane/punt/ip.h"
#include "npu/hash_bits.h"

namespace fwd {

namespace {

u8 ingress_forward_class(env_t env) {
    const entry_ref<ip_ufib_leaf_st>& route = env->dst_leaf;
    const bool by_route = !env->flags2.fwd_class_id_valid && !env->ing_fwd_thread_bits.mpls &&
                          route[leaf_f::recursive] && route[leaf_f::r_fwd::kwd];
    return by_route ? route[leaf_f::r_fwd::fc_id] : policy_forward_class(env);
}

FWD_COLD packet_disposed class_has_no_path(env_t env) {
    const ing_fwd_thread_st thread = env->ing_fwd_thread_bits;
    if (thread.intercept) return drop_packet_no_counter(env);
    if (thread.ipv4)
        return punt_icmp_check_ing(env, header_at<ipv4_hdr_st>(env->ing_l3_hdr), NF_DROP_REASON_UNROUTABLE,
                                   counter::ipv4_pbts_nrldi_drop);
    if (thread.ipv6)
        return punt_icmp_check_ing(env, header_at<ipv6_hdr_st>(env->ing_l3_hdr), NF_DROP_REASON_UNROUTABLE,
                                   counter::ipv6_pbts_nrldi_drop);
    if (thread.mpls) return l3_ing_drop(env, counter::mpls_pbts_nrldi_drop, NF_DROP_REASON_DROP_ADJACENCY);
    return drop_packet_no_counter(env);
}

}  // namespace

feature_rc_e pbts_process_ing(env_t env, u8& nrldi_selector, u32 hash) {
    constexpr counter invalid_entry = counter::drop_due_to_invalid_table_content;
    const std::optional<pbts_group> group = pbts_group_of(env->nrldi, ingress_forward_class(env));
    if (!group) return drop_packet(env, invalid_entry);
    if (group->ecmp_size == 0)
        return group->nrldi_base ? drop_packet(env, counter::pbts_entry_has_invalid_ecmp_size)
                                 : class_has_no_path(env);

    nrldi_selector = ecmp_member(hash_get_base_nrldi_bits(hash), group->ecmp_size);
    if (!read_entry<NR_LDI_STR>(group->nrldi_base + nrldi_selector, env->nrldi))
        return drop_packet(env, invalid_entry);
    return FEATURE_RC_SUCCESS;
}

}  // namespace fwd
