// Turning an inject that has crossed the fabric into an ordinary packet of the egress stage.
#pragma once

#include "npu/fabric.h"
#include "wire/punt_header.h"

namespace fwd {

// The unicast fabric header that says what the inject's header does. That lies in its packet, behind the
// fabric's own bytes.
inline fabric_hdr_st unicast_header_of(const punt_hdr_st& inject, nph_type_e type) {
    using f = fab_f::uni;
    fabric_hdr_st fab{};
    std::copy_n(start_of(inject) - fab_f::buffhdr_length, fab_f::buffhdr_length + 1,
                fab.bytes);  // and the flags
    return fab.set(fab_f::nph_type, type)
        .set(fab_f::qos_info, inject[punt_hdr_f::qos_info])
        .set(f::lagm, inject[punt_hdr_f::lagm])
        .set(f::vrf, inject[punt_hdr_f::table_id_or_xconnect_id])
        .set(f::nrldim, inject[punt_hdr_f::nrldim])
        .set(f::rldim, inject[punt_hdr_f::rldim])
        .set(f::input_if_handle, inject[punt_hdr_f::input_if_handle])
        .set(f::raw_hash, inject[punt_hdr_f::raw_hash]);
}

// Makes the packet begin at `start`.
inline void strip_to(env_t env, u8* start) {
    env->curr_pkt_len = env->length_from(start);
    env->pkt_start = start;
}

// Puts `fab` in place of all that precedes the network header. The inject's own headers are then gone.
inline void replace_inject_header(env_t env, u8* network_start, const fabric_hdr_st& fab,
                                  fabric_layout layout = fab_f::uni::layout) {
    strip_to(env, network_start - layout.length);
    std::copy_n(fab.bytes, layout.length, env->pkt_start.get());
}

}  // namespace fwd
