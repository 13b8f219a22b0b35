// Port mirroring. A capture point notes the source and what the copy is to show, and arms the tail step,
// which finds the source's session and sends the copy into its cross-connect.
//
// An ingress copy shows the frame as it was received, and only a packet's first capture counts. An egress
// copy shows it as it was sent. On an interface with `acl_span_en` only an access list arms the step.
#pragma once

#include "npu/transmit.h"

namespace fwd {

enum span_src_type_e : u8 { SPAN_SOURCE_INTERFACE, SPAN_SOURCE_PORT };

// A session's two pairs, from its `stats_ptr`: the copies of what its source received, and of what it sent.
enum span_pair_e : u32 { SPAN_RECEIVED, SPAN_SENT };

// ---- Ingress, by `ing_uidb`. Each does nothing unless the interface is mirrored.

// For a routed packet, whose TTL as received has been noted, and for a labelled one.
void l3_ing_span(env_t env, bufhdr_l3_type_e l3_type);

// For a frame that nothing has changed yet, on an interface of either kind.
void l2_ing_span(env_t env, bufhdr_l3_type_e l3_type);

// The same two by `ing_port`, which may take only a sample. The second answers whether it took the frame.
void l3_ing_pspan(env_t env, bufhdr_l3_type_e l3_type);
bool l2_ing_pspan(env_t env, bufhdr_l3_type_e l3_type);

// ---- Egress, by `egr_uidb`, likewise

// The packet at `network_start`, behind the header that `packet_rewrite` will hold; the frame at `l2_start`.
void l3_egr_span_part_1(env_t env);
void l2_egr_span(env_t env);

void span_capture_inject_egr(env_t env, u16 uidb_index, const transmit_st& frame);

// ---- The tail steps

void span_process_ing(env_t env);
void span_process_egr(env_t env);

}  // namespace fwd
