// The link to a satellite, whose frames carry one more tag for the port that they belong to.
#pragma once

#include "npu/env.h"
#include "tables/memory.h"
#include "wire/ethernet.h"

namespace fwd {

// Whether the receiving interface is such a link. Reads `ing_uidb`.
inline bool is_sat_icl(env_t env) {
    read_entry<ING_UIDB_STR>(env->baf[baf_f::uidb_index], env->ing_uidb);
    return env->ing_uidb[ing_l3_f::satellite_IC];
}

// Takes the outer tag off the frame, which must have one.
inline void plat_remove_qZ_tag(env_t env) {
    constexpr u32 tag_length = sizeof(vlan_tag_st);
    std::memmove(env->pkt_start + tag_length, env->pkt_start, ether_type_offset);
    env->pkt_start += tag_length;
    env->curr_pkt_len -= tag_length;
    if (const u32 l3_offset = env->baf[baf_f::l3_offset])
        env->baf.set(baf_f::l3_offset, l3_offset - tag_length);
}

}  // namespace fwd
