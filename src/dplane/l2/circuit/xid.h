// The records of bridge ports and of the ends of cross-connects, and what they ask of a frame that is sent
// their way.
#pragma once

#include <optional>

#include "npu/env.h"
#include "tables/memory.h"

namespace fwd {

using xid_f = xid_result_st;

// Of a VXLAN segment's counters; the first is for what it receives.
inline constexpr u32 vni_sent_pair = 1;

// Takes a working copy, without its extension. Answers whether the record is valid.
FWD_INLINE bool read_xid(u32 raw_xid, xid_result_st& copy) {
    read_entry<XID_STR>(xid_t::of(raw_xid).table_index(), copy);
    return copy.set(xid_f::ext_req, 0)[xid_f::valid];
}

// Gives the copy the state of its spanning-tree instance. False if there is no such instance.
bool xid_lookup_msti(xid_result_st& copy);

// The same for a bridge port, with that state.
FWD_INLINE bool read_bridge_xid(u32 raw_xid, xid_result_st& copy) {
    return read_xid(raw_xid, copy) && (!copy[xid_f::msti_enabled] || xid_lookup_msti(copy));
}

// And for the circuit by which a frame enters its bridge domain: fills `src_xid` and `src_xid_ext`.
FWD_INLINE bool read_source_xid(env_t env, u32 raw_sxid) {
    const u32 index = xid_t::of(raw_sxid).table_index();
    xid_result_st& source = env->src_xid;
    read_entry<XID_STR>(index, source);
    if (source[xid_f::ext_req]) [[unlikely]]
        read_entry<XID_EXT_STR>(index, env->src_xid_ext);
    return source[xid_f::valid] && (!source[xid_f::msti_enabled] || xid_lookup_msti(source));
}

// A circuit that has no interface here belongs to another card.
FWD_INLINE bool is_remote_circuit(const xid_result_st& xid) {
    return xid[xid_f::local_ac] && xid[xid_f::info::local::uidb_index] == 0;
}

// ---- A destination may balance by a hash of its own in place of the flow's.

// The member of a bundle. Without an answer, the packet has been dropped.
std::optional<u8> choose_bundle_member(env_t env, const xid_result_st& bundle, u32 flow_hash);

// Notes the flow label and the forward class that a pseudowire asks for. Answers the hash for its paths.
u32 prepare_pseudowire(env_t env, const xid_result_st& pw, u32 flow_hash);
u32 own_hash_of_pseudowire(const xid_result_st& pw);

}  // namespace fwd
