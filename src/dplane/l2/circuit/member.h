// The members of a bridge domain, to each of which a flood sends a copy.
#pragma once

#include "lookup/hash/search.h"
#include "npu/drop.h"

namespace fwd {

// The receiver of a copy. Null, and the copy dropped, if there is none, or if the frame came from it.
inline const bridge_domain_member_st* find_flood_member(env_t env, bridge_member_list_e list, u32 bd_id,
                                                        u16 copy, u32 raw_sxid) {
    using key_f = bridge_domain_member_key_st;
    using f = bridge_domain_member_st;
    const f* const member = hash_find<L2_BRGMEM_STR>(
        key_f{}.set(key_f::bd_id, bd_id).set(key_f::type, list).set(key_f::olist_idx, copy));
    if (!member || !(*member)[f::active_member])
        drop_packet(env, counter::l2_bd_member_not_found_or_not_active_drop);
    else if ((*member)[f::xid] == raw_sxid)
        drop_packet(env, counter::l2_egress_flood_reflection_filter);
    else
        return member;
    return nullptr;
}

}  // namespace fwd
