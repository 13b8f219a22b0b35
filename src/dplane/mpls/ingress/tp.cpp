// A path of the transport profile ends here. Its label is counted and popped; what its associated channel
// carries is for the router, and any other label below it is followed as if it had come on top.
#include "dplane/entries.h"
#include "dplane/ip/ingress/send.h"
#include "dplane/lpts/bfd_check.h"
#include "dplane/mpls/ingress/switching.h"
#include "dplane/punt/mpls.h"
#include "wire/oam.h"

namespace fwd {

namespace {

// BFD on the channel goes to the sessions that the data plane runs.
packet_disposed punt_associated_channel(env_t env, mpls_hdr_st& top, mpls_hdr_st& gal) {
    if (env->flags.mpls_ach_bfd_slow_start) {
        bfd_handle_rx_packet(env, start_of(top), behind(gal) + sizeof(mpls_ach_st), BFD_PORT_MPLS_TP);
        return {};
    }
    return punt_process_mpls_ing(env, top,
                                 env->flags.ipv6_ll_leaf_or_mpls_dm ? mpls_punt::pm : mpls_punt::gal);
}

// On a ring, a wrap label sends the packet round the other way: along the path's backup.
void read_next_leaf(env_t env, mpls_hdr_st next) {
    const u32 backup = env->label_leaf[label_leaf_f::tp::backup_lsp_local_lbl];
    read_label_leaf(env, next);
    if (env->label_leaf[label_leaf_f::tp] && env->label_leaf[label_leaf_f::tp::wrap_lbl])
        read_entry<MPLS_LEAF_STR>(backup, env->label_leaf);
}

func_rc_e follow_next_leaf(mpls_packet& packet) {
    using f = label_leaf_f;
    const env_t env = packet.env;
    const label_ufib_leaf_fields_st& leaf = env->label_leaf;
    if (leaf[f::receive_entry_type]) return punt_process_mpls_ing(env, *packet.top, mpls_punt::ing_forus);
    if (leaf[f::non_recursive]) return mpls_nr_leaf_processing_ing(packet, true);
    if (leaf[f::recursive]) return mpls_r_leaf_processing_ing(packet, true);
    if (leaf[f::pwhe]) return mpls_ing_pwhe_decap(env, *packet.top);
    if (is_vc_label(leaf)) return RC_SUCCESS;
    return ask_for_drop(env, counter::mpls_leaf_with_no_control_flags_set, NF_DROP_REASON_UNROUTABLE);
}

}  // namespace

func_rc_e mpls_tp_leaf_processing_ing(mpls_packet& packet) {
    const env_t env = packet.env;
    const bool injected = env->inject_flags.injected_pkt;
    if (packet.top->eos())
        return ask_for_drop(env, counter::mpls_tp_enabled_but_only_one_tag_in_packet,
                            NF_DROP_REASON_UNROUTABLE);
    mpls_hdr_st* const next = label_below(env, *packet.top);
    if (!next) return ask_for_drop(env, counter::mpls_ingress_invalid_label, NF_DROP_REASON_UNROUTABLE);

    const u8 path_ttl = packet.top->ttl();
    mpls_ing_restore_hdr(env, *packet.top);
    env->protocol_frame_len -= label_length;
    packet.top = next;
    packet.frame = unicast_frame(env, start_of(*next), env->protocol_frame_len);
    count_pair(env, env->label_leaf[label_leaf_f::tp::stats_ptr], env->protocol_frame_len);

    if (!injected) {
        if (mpls_hdr_st* const gal = find_gal(env)) return punt_associated_channel(env, *next, *gal);
        if (next->ttl() == 1) return punt_process_mpls_ing(env, *next, mpls_punt::tp_ttl_one);
        if (next->ttl() == 0) return ask_for_drop(env, counter::mpls_ttl_error, NF_DROP_REASON_BAD_TTL);
    }
    save_arrival_label(env, *next);
    next->set_ttl(path_ttl < next->ttl() ? path_ttl : next->ttl() - !injected);
    read_next_leaf(env, *next);
    return follow_next_leaf(packet);
}

}  // namespace fwd
