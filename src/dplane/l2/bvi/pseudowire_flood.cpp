#include "dplane/l2/bvi/pseudowire_flood.h"

#include "dplane/entries.h"
#include "dplane/l2/circuit/member.h"
#include "dplane/l2/circuit/xid.h"
#include "dplane/mpls/pseudowire/imposition.h"
#include "npu/tail.h"

namespace fwd {

namespace {

void rep_fwd_pwoirb(env_t env, const pwoirb_copies& flood, u32 bd_id, u16 copy) {
    const bridge_domain_member_st* const member =
        find_flood_member(env, BRIDGE_LIST_PW_OVER_BVI, bd_id, copy, flood.sxid);
    if (!member) return;
    const xid_result_st& pw = env->dst_xid;
    if (!read_xid((*member)[bridge_domain_member_st::xid], env->dst_xid) || !pw[xid_f::pw])
        return void(drop_packet(env, counter::l2_ingress_dest_xid_not_found_drop));
    if (pw[xid_f::unbound]) return void(drop_packet(env, counter::l2_ingress_dest_xid_unbound_drop));

    // A copy whose path leads through no BVI is not sent: the ordinary flood serves that pseudowire.
    count(env, counter::ingress_pw_over_bvi_flood);
    transmit_st frame{.payload = env->pkt_start, .payload_len = flood.l2_frame_len};
    env->l3_raw_hash = prepare_pseudowire(env, pw, flood.hash);
    mpls_ing_pw(env, pw_sender::bridge, pw, pw_route::of(pw), frame, env->l3_raw_hash, flood.hash);
}

}  // namespace

// The copy has no ingress header, and the passes of an earlier packet are not its own.
bool pwoirb_copies::resume(env_t env) const {
    env->multipass_param = {.entry_code = L2_PWOIRB_ING};
    env->baf = {};
    return true;
}

// Each copy goes through all its passes before the next is made.
void pwoirb_copies::forward(env_t env, u32 bd_id, u16 copy) const {
    env->l2_frame_len = l2_frame_len;
    env->l2_hdr_len = l2_hdr_len;
    env->internal_qos_info = internal_qos_info;
    rep_fwd_pwoirb(env, *this, bd_id, copy);
    do_tail_processing(env, pipeline::vpls_ing);
    multipass_process(env);
}

void bvi_l2_flood_pwoirb_second_pass_processing(env_t env) {
    using f = bridge_domain_ext_results_st;
    const bvi_l2_param_st& frame = env->multipass_param.bvi_l2;
    // Only tables that form a cycle bring a copy back here.
    if (env->flags.inline_rep_in_progress)
        return void(drop_packet(env, counter::drop_due_to_invalid_table_content));

    f flooding;
    read_entry<BD_EXT_STR>(frame.bd_id, flooding);
    env->curr_pkt_len = frame.l2_frame_len;
    if (!flooding[f::valid])
        count_drop(env, counter::l2_bridge_domain_not_found_drop);
    else if (flooding[f::rep_root_pwoirb] == 0)
        count(env, counter::l2_ingress_pwoirb_replication_node_miss);
    else
        multi_packet_replication(env,
                                 pwoirb_copies{frame.sxid, frame.hash, env->multipass_param.internal_qos_info,
                                               frame.l2_frame_len, u8(frame.l2_hdr_len), frame.ing_shg},
                                 flooding[f::rep_root_pwoirb]);
    drop_packet_no_counter_mcast(env);
}

}  // namespace fwd
