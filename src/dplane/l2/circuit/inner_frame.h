// A frame that a tunnel has brought takes the place of the packet that carried it.
#pragma once

#include "npu/decode.h"
#include "npu/family.h"

namespace fwd {

// For the frame at `pkt_start`, whose header of `l2_length` bytes is known to be there. Sets its bounds, and
// makes the ingress header describe it, as received on no port.
inline void take_inner_frame(env_t env, u32 l2_length) {
    env->l2_hdr_len = l2_length;
    env->l2_frame_len = env->curr_pkt_len;
    env->network_start = env->pkt_start + l2_length;
    const bufhdr_l3_type_e l3_type = l3_type_of(load_be<u16>(env->network_start - sizeof(be16)));
    env->flags.l3_type = l3_type;

    const mac_addr_t& destination = header_at<ether_hdr>(env->pkt_start).dst;
    decode_frame(env->bytes_from(env->pkt_start), env->curr_pkt_len, l2_length)
        .write_to(env->baf, is_group_mac(destination) ? classify_group_mac(destination) : DA_TO_US);
    env->baf.set(baf_f::l3_offset, l2_length).set(baf_f::l3_type, l3_type);
    env->baf.set(baf_f::portbits, 0).set(baf_f::baf_port, 0);
}

}  // namespace fwd
