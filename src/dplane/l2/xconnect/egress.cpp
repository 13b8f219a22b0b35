/*
 * Takes a cross-connected frame from the fabric and sends it out on its local circuit. The
 * destination id in the fabric header selects the circuit, and a frame is dropped if the id is
 * unknown, the circuit is remote, or it is unbound and the payload is of a known Layer 3 type. An
 * interworking packet arrives without an Ethernet header and is given one before the common path
 * takes it up. Both entry points run the tail steps after `forward`, even when it has dropped the
 * frame.
 */
#include "dplane/l2/circuit/egress.h"

#include "dplane/entries.h"
#include "dplane/l2/xconnect/xconnect.h"
#include "npu/tail.h"

namespace fwd {

namespace {

// Opens an Ethernet header between the fabric header and the packet. Its addresses come with the port.
func_rc_e frame_the_packet(env_t env) {
    constexpr size_t header_length = fab_f::l2::layout.length;
    u8* const start = prepend(env, env->pkt_start, sizeof(ether_hdr));
    if (!start) return RC_PKT_DISPOSED;
    // The fabric header moves down by the size of an Ethernet header, 14 bytes, and leaves the gap
    // for the new one behind it. The two ranges can overlap, hence `memmove`.
    std::memmove(start, env->pkt_start, header_length);
    header_at<ether_hdr>(start + header_length) = {.type = be16(ETHERTYPE_IPV4)};
    env->pkt_start = start;
    env->curr_pkt_len += sizeof(ether_hdr);
    received_fabric_header(env).set(fab_f::l2::l2_encaps_sz, sizeof(ether_hdr));
    return RC_SUCCESS;
}

FWD_INLINE void forward(env_t env, l2_exit exit) {
    const u32 raw_dxid = received_fabric_header(env)[fab_f::l2::dxid];
    if (!read_xid(raw_dxid, env->dst_xid)) [[unlikely]]
        return void(drop_packet(env, counter::l2_egress_dest_xid_not_found_drop));
    // A non-zero result from either step means that the packet is already disposed of. The framing
    // must come first, so that `take_up_frame` finds an Ethernet header.
    if ((exit == l2_exit::interworking && frame_the_packet(env)) || take_up_frame(env, exit)) return;
    if (is_remote_circuit(env->dst_xid)) [[unlikely]]
        return void(drop_packet(env, counter::l2_egress_ac_dest_xid_not_local_drop));

    // A circuit that is not bound still carries the OAM by which it may come to be.
    read_circuit(env, raw_dxid);
    if (l2_payload_type(env) != bufhdr_l3_type_other_e) {
        if (env->dst_xid[xid_f::unbound]) [[unlikely]]
            return void(egr_l2_if_drop_with_stats(env, counter::l2_egress_dest_xid_unbound_drop));
    } else {
        const cfm_egr_path path =
            exit == l2_exit::interworking ? CFM_EGR_INTERWORKING : CFM_EGR_CROSS_CONNECT;
        if (check_cfm_egr_inject_other(env, env->l2_start, env->l2_hdr_len, path) != CFM_EGR_RC_PKT_FWD)
            return;
    }
    send_on_circuit(env);
}

}  // namespace

void vpws_egr(env_t env) {
    forward(env, l2_exit::cross_connect);
    do_tail_processing(env, pipeline::vpws_egr);
}

void vpws_egr_xc_ac_ip(env_t env) {
    count(env, counter::egress_vpws_ipiw_frame_detected);
    forward(env, l2_exit::interworking);
    do_tail_processing(env, pipeline::vpws_egr);
}

}  // namespace fwd
