#include "dplane/l2/circuit/xid.h"

#include "dplane/lag/lag.h"
#include "lookup/hash/search.h"
#include "npu/hash_bits.h"
#include "tables/l2_services/physical.h"

namespace fwd {

namespace {

// Its top bit keeps it clear of the reserved labels, and its TTL from ever being forwarded on.
mpls_hdr_st build_flow_label(u32 hash) {
    constexpr u32 top_bit = 0x80000;
    return mpls_hdr_st::make(top_bit | (hash & (top_bit - 1)), 0, true, 1);
}

}  // namespace

bool xid_lookup_msti(xid_result_st& copy) {
    const msti_res_st* const instance =
        hash_find<MSTI_STR>(msti_key_st{}
                                .set(msti_key_st::main_int_ifh, copy[xid_f::info::local::main_int_ifh])
                                .set(msti_key_st::msti, copy[xid_f::info::local::msti]));
    if (instance)
        copy.copy(*instance, xid_f::ing_stp_blocked, xid_f::egr_stp_blocked, xid_f::learn_only,
                  xid_f::learn_key);
    return instance;
}

std::optional<u8> choose_bundle_member(env_t env, const xid_result_st& bundle, u32 flow_hash) {
    using f = struct xid_f::info::lag;
    const u32 hash =
        bundle[xid_f::lb_hash_sel] ? u32(bundle[f::hash_ext]) << 24 | bundle[f::lag_raw_hash] : flow_hash;
    const bool by_first = env->l2_ing_origin == l2_origin::xconnect_inject;
    const auto member =
        lag_process_common_ing(env, bundle[f::lag_id], by_first ? 0 : hash_get_lag_bits(hash));
    return member ? std::optional(member->lagm) : std::nullopt;
}

u32 prepare_pseudowire(env_t env, const xid_result_st& pw, u32 flow_hash) {
    if (pw[xid_f::flow_label_impose]) {
        env->flags.flow_or_shg_label = true;
        env->mpls.flow_or_shg_label_value = build_flow_label(flow_hash);
    }
    if (pw[xid_f::kwd_enabled]) {
        env->flags2.fwd_class_id_valid = true;
        env->classify.fwd_class_id = pw[xid_f::kwd_class_id];
    }
    return pw[xid_f::lb_hash_sel] ? own_hash_of_pseudowire(pw) : flow_hash;
}

u32 own_hash_of_pseudowire(const xid_result_st& pw) {
    using f = struct xid_f::info::pw;
    return u32(pw[f::hash_ext]) << 24 | pw[f::rldih] << 16 | pw[f::l3_raw_hash] << 8 | pw[f::lag_raw_hash];
}

}  // namespace fwd
