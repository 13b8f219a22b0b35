// A frame leaves its pseudowire: the VC label, a flow label and the control word go, and what they carried
// becomes the packet, for a cross-connect or a bridge domain. The VC label's leaf is `label_leaf`.
#pragma once

#include <optional>

#include "dplane/l2_nph_info.h"
#include "npu/env.h"
#include "tables/xid/physical.h"

namespace fwd {

// Takes the packet to the end of its ingress stage, but for tail processing.
void mpls_ing_handle_vc_label(env_t env, mpls_hdr_st& label);

// The frame is at `pkt_start`; `network_start`, its lengths and `l3_type` are set.
struct disposed_frame {
    u32 hash;
    l2_nph_info_st info;
};

// The disposition alone. Without an answer, the packet has been punted or dropped.
std::optional<disposed_frame> vpws_ing_pw_dispose(env_t env, mpls_hdr_st& label);
std::optional<disposed_frame> vpls_ing_pw_dispose(env_t env, mpls_hdr_st& label, const xid_result_st& source);

}  // namespace fwd
