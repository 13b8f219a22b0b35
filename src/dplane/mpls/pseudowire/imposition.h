// A frame enters a pseudowire at ingress. It gains all its labels here, and crosses the fabric as a
// labelled packet:
//
//     [transport labels] [VC label] [flow label] [control word] frame
//
//     transmit_st frame{.payload = start_of(eth), .payload_len = env->l2_frame_len};
//     if (!mpls_ing_pw(env, pw_sender::bridge, xid, pw_route::of(xid), frame, hash, hash))
//         transmit(env, frame, DISP_TO_FAB);
#pragma once

#include "npu/transmit.h"
#include "tables/xid/physical.h"

namespace fwd {

enum class pw_sender : u8 { bridge, cross_connect, mirror };

// The way to the far end. A bridge may know another than that of the record.
struct pw_route {
    u32 l2vpn_ldi_ptr;
    mpls_label_st vc_label;

    static pw_route of(const xid_result_st& pw) {
        return {pw[xid_result_st::info::pw::l2vpn_ldi_ptr], pw[xid_result_st::info::pw::vc_label]};
    }
};

// `frame` comes with its payload, and in `encap2` with whatever a mirror puts in front of that. With
// RC_SUCCESS it is complete, and the caller's to send. Otherwise the packet has been punted or dropped, or
// with `skip_xmit` lies labelled in its buffer for a further pass. The labels are built in `packet_rewrite`.
//
// `hash` chooses the path, and `rawhash` is the flow's own. If the pseudowire has a flow label, the caller
// has put it into `flow_or_shg_label_value`.
func_rc_e mpls_ing_pw(env_t env, pw_sender sender, const xid_result_st& pw, pw_route route,
                      transmit_st& frame, u32 hash, u32 rawhash);

// The same for a multihomed peer, whose paths each have their own label under the leaf `lookup_label_key`.
func_rc_e mpls_ing_evpn_mh(env_t env, const xid_result_st& pw, u32 lookup_label_key, transmit_st& frame,
                           u32 hash, u32 rawhash);

}  // namespace fwd
