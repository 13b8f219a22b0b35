// The bridge virtual interface (BVI), by which a bridge domain is routed. A frame to it is routed as if
// the BVI had received it, and a packet that is routed to it is given a header and bridged. Each change of
// layer is a further pass of the same packet, asked for under a deferred code that the last tail step of
// the present pass turns into the real one:
//
//     bridged   BVI_FROM_L2_ING -> BVI_L3_ING [-> L2_PWOIRB_ING]
//               ING_FLD_PWOIRB  -> L2_PWOIRB_ING
//     routed    BVI_FROM_L3_ING -> [BVI_L3_EGR_MPLS, BVI_FROM_L3_EGR ->] BVI_L3_EGR     at ingress
//               BVI_FROM_L3_EGR -> BVI_L3_EGR                                           at egress
//     and then  BVI_FROM_L3_L2_EGR -> BVI_L2_ING
//
// What routing calls to start this is declared in entries.h.
#pragma once

#include "npu/env.h"

namespace fwd {

// ---- From the bridge domain `bd` to the router. The frame is at `pkt_start`, and came by `src_xid`.

// For a unicast frame, which is then done with, or for a flood's copy. `uidb_index` is the BVI's.
void bvi_l2_l3_first_pass_processing(env_t env, u16 uidb_index, bool unicast, u32 hash,
                                     bool skip_shg_drop = false);

// A flood that also goes to pseudowires whose own paths lead through a BVI; with `has_bvi`, to the router
// first.
void bvi_l2_flood_pwoirb_first_pass_processing(env_t env, u32 bd_id, u32 sxid, u32 hash, bool has_bvi);

// The tail step and the pass.
void bvi_l2_l3_tail_processing(env_t env);
void bvi_l2_l3_ing_pass_processing(env_t env);

// ---- From the router to a bridge domain

// The tail steps: of the ingress stage, of the egress stage, and once the packet has its header.
void bvi_l3_l2_ing_tail_processing(env_t env);
void bvi_l3_l2_egr_tail_processing(env_t env);
void bvi_l3_l2_frame_tail_processing(env_t env);

// The passes: the BVI's own egress, and bridging.
void bvi_l3_l2_egr_bvi_pass_processing(env_t env);
void bvi_l3_l2_ing_l2_pass_processing(env_t env);

// For the frame at `l2_start` that the control plane sends out of the BVI of `egr_uidb_ext`, and its tail
// step.
void bvi_process_inject_to_line(env_t env, qos_info16_st qos);
void tail_proc_bvi_inject_to_line(env_t env);

}  // namespace fwd
