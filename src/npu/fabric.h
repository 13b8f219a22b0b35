// The steps by which every kind of traffic writes its fabric header at ingress and reads it at egress.
#pragma once

#include "npu/env_view.h"

namespace fwd {

// Clears a header of the given layout, and gives it the default class of service, its length code and
// the mark of a critical inject. The type is the caller's.
FWD_INLINE fabric_hdr_st& start_fabric_header(env_t env, fabric_hdr_st& fab, fabric_layout layout) {
    std::memset(fab.bytes, 0, layout.length);
    return fab.set(fab_f::cos, default_fab_cos)
        .set(fab_f::nph_length, layout.nph_length)
        .set(fab_f::critical_inject, env->inject_flags.critical_inject);
}

// The bytes to send.
FWD_INLINE bytes_view fabric_bytes(const fabric_hdr_st& fab, fabric_layout layout) {
    return {fab.bytes, layout.length};
}

FWD_INLINE void plat_fab_hdr_write_mpls_uni_part_1(env_t env, fabric_hdr_st& fab, u32 input_ifhandle) {
    start_fabric_header(env, fab, fab_f::uni::layout).set(fab_f::uni::input_if_handle, input_ifhandle);
}

FWD_INLINE void plat_fab_hdr_write_qos_info(env_t env, fabric_hdr_st& fab) {
    fab.set(fab_f::qos_info, env->internal_qos_info.info16).set(fab_f::cos, env->internal_qos_info.fab_cos);
}

// The header with which the packet reached the egress stage.
FWD_INLINE fabric_hdr_st& received_fabric_header(env_t env) { return fabric_hdr_st::at(env->pkt_start); }
FWD_INLINE const fabric_hdr_st& received_fabric_header(env_view env) {
    return fabric_hdr_st::at(env.pkt_start());
}

// Of the flow hash, a next-hop-index header carries only the byte from bit 22 on: the hash as far as the
// egress stage knows it, with the bits it does not know clear.
FWD_INLINE u32 nhindex_raw_hash(const fabric_hdr_st& fab) { return u32{fab[fab_f::nhindex::raw_hash]} << 22; }

FWD_INLINE void plat_fab_hdr_init_internal_qos_egr(env_t env, const fabric_hdr_st& fab) {
    env->internal_qos_info = {.info16 = fab[fab_f::qos_info]};
    env->tunnel_marking_performed = false;
}

}  // namespace fwd
