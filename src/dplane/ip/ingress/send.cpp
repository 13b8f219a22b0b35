#include "dplane/ip/ingress/send.h"

#include "dplane/entries.h"
#include "npu/label_stack.h"
#include "npu/tail.h"

namespace fwd {

namespace {}  // namespace

template <class Family>
bytes_view write_abf_header(env_t env) {
    using f = std::conditional_t<Family::is_v6, fab_f::abf6, fab_f::abf4>;
    fabric_hdr_st& fab = env->fabric_rewrite();
    fab.set(fab_f::nph_flags, f::layout.nph_length)
        .set(fab_f::nph_type, Family::nph_abf)
        .set(f::nh_addr, env->abf.*Family::abf_next_hop)
        .set(f::abf_vrf, env->abf.vrf_id)
        .set(f::svi_uidb_index, 0)
        .set(f::service_flags, 0);
    return fabric_bytes(fab, f::layout);
}

#define INSTANCES(F) template bytes_view write_abf_header<F>(env_t);
FWD_FOR_EACH_FAMILY(INSTANCES)
#undef INSTANCES

func_rc_e ip_l3vpn_imposition_process(env_t env, transmit_st& frame, u8 ttl) {
    const u8 exp = env->internal_qos_info.info16.qos_exp;
    const bool explicit_null =
        env->ing_fwd_thread_bits.ipv6 && !env->flags.nrldi_invalid && env->nrldi[nrldi_f::ldi_collapsed];

    // Built apart from the packet, which tail steps may yet want as it came.
    u8* const end = env->packet_rewrite.end();
    u8* top = end - explicit_null * sizeof(mpls_hdr_st);
    if (explicit_null)
        header_at<mpls_hdr_st>(top) = mpls_hdr_st::make(MPLS_IPV6_EXPLICIT_NULL, exp, true, mpls_max_ttl);
    top = write_label_stack(env, top, exp, env->global_uidb_reg.mpls_ttl_propagate ? ttl : mpls_max_ttl,
                            !explicit_null);
    frame.encap2 = {top, end};
    return env->flags.skip_xmit ? leave_labels_in_buffer(env, frame) : RC_SUCCESS;
}

func_rc_e leave_labels_in_buffer(env_t env, const transmit_st& frame) {
    u8* const labelled = prepend(env, const_cast<u8*>(frame.payload), frame.encap2.size());
    if (!labelled) return RC_PKT_DISPOSED;
    std::copy(frame.encap2.begin(), frame.encap2.end(), labelled);
    if (env->multipass_param.bf.store_l3_info) {
        env->multipass_param.nph_bkup.l3_offset = labelled - env->vlib_buffer->pre_data();
        env->multipass_param.nph_bkup.l3_size = frame.encap2.size() + frame.payload_len;
    }
    return RC_SUCCESS;
}

void plat_store_l3_ucast_nph(const fabric_hdr_st& fab, l3_ucst_nph_bkup_st& saved) {
    const nph_type_e type = fab[fab_f::nph_type];
    saved.pkt_type = type;
    if (type != NPH_IPV4_UNICAST && type != NPH_IPV6_UNICAST && type != NPH_MPLS) return;
    saved.input_ifhandle = fab[fab_f::uni::input_if_handle];
    saved.nrldim = fab[fab_f::uni::nrldim];
    saved.rldim = fab[fab_f::uni::rldim];
    saved.vrf = fab[fab_f::uni::vrf];
    saved.flags = fab[fab_f::uni::flags];
}

void leave_for_next_pass(env_t env, const fabric_hdr_st& fab) {
    if (env->multipass_param.bf.store_nph) plat_store_l3_ucast_nph(fab, env->multipass_param.nph_bkup);
    enable_tail_processing(env, tail_proc_multipass);
    env->flags.skip_xmit = false;
}

template <class Header>
void ip_ing_handle_extra(env_t env, Header& ip) {
    using Family = family_of<Header>;
    if (env->flags.service_chain) {  // its tail step takes the packet, which nothing has dropped or punted
        enable_tail_processing(env, tail_proc_nsh);
        return;
    }
    transmit_st frame = unicast_frame(env, start_of(ip), ip.packet_length());
    if (env->flags.mpls_label_exist) {
        if (ip_l3vpn_imposition_process(env, frame, ip.ttl)) return;
    } else if (env->flags.srv6_thread) {
        if (srv6_ing_process_part2(env, ip, frame)) return;
    } else if (env->flags.abf && !env->flags.skip_xmit) {
        frame.encap1 = write_abf_header<Family>(env);
    }

    if (!env->flags.skip_xmit)
        transmit(env, frame, DISP_TO_FAB);
    else
        leave_for_next_pass(env, env->fabric_rewrite());
}
template void ip_ing_handle_extra(env_t, ipv4_hdr_st&);
template void ip_ing_handle_extra(env_t, ipv6_hdr_st&);

}  // namespace fwd
