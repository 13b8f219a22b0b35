// The end of the ingress stage for a unicast packet whose path is chosen. It may still gain labels, an SRv6
// encapsulation or a policy's next hop; then it crosses the fabric, or stays for a further pass.
#pragma once

#include "npu/fabric.h"
#include "npu/family.h"
#include "npu/transmit.h"

namespace fwd {

// The packet behind the plain header in `packet_rewrite`.
FWD_INLINE transmit_st unicast_frame(env_t env, const u8* packet, u32 length) {
    return {fabric_bytes(env->fabric_rewrite(), fab_f::uni::layout), {}, packet, length};
}

// Adds the collected labels to the frame of an IP packet with this TTL.
func_rc_e ip_l3vpn_imposition_process(env_t env, transmit_st& frame, u8 ttl);

// A further pass takes a labelled packet from the buffer, so the labels of its frame go there.
func_rc_e leave_labels_in_buffer(env_t env, const transmit_st& frame);

void plat_store_l3_ucast_nph(const fabric_hdr_st& fab, l3_ucst_nph_bkup_st& saved);

// Extends the header by a policy's next hop, which the egress stage looks up in place of the destination.
template <class Family>
bytes_view write_abf_header(env_t env);

// For a packet with `skip_xmit`: keeps what the further pass wants of its header, and asks for that pass.
void leave_for_next_pass(env_t env, const fabric_hdr_st& fab);

template <class Header>
void ip_ing_handle_extra(env_t env, Header& ip);

template <class Header>
FWD_INLINE void ip_ing_send(env_t env, Header& ip) {
    const common_flags_st& flags = env->flags;
    if (flags.mpls_label_exist || flags.abf || flags.srv6_thread || flags.skip_xmit)
        ip_ing_handle_extra(env, ip);
    else
        transmit(env, unicast_frame(env, start_of(ip), ip.packet_length()), DISP_TO_FAB);
}

}  // namespace fwd
