/*
 * Bridge domains are built here from a domain record, one XID record for each port and the member
 * entries by which floods are copied. Adding a port first makes its XID, then its member entry,
 * and then renews the count and the replication chain in the domain's record. A VXLAN segment
 * keeps its flood copies apart from those of the ports. Static addresses take another way: they
 * are posted as a message and a request, with a sequence number that all domains share.
 */
#include "controlplane/bridge.h"

#include "controlplane/bvi.h"
#include "controlplane/replication.h"
#include "tables/global/logical.h"
#include "tables/tunnel/logical.h"

namespace fwd {

namespace {

constexpr u32 this_card = 1, half_of_five_minutes = 5;

// It starts at 0 and is raised before use, so the first request carries 1, and 255 is followed by
// 0.
u8 sequence;  // of the last request, whichever domain made it

}  // namespace

cp_bridge::cp_bridge(control_plane& cp, u32 id)
    : domain(cp.write<HVY_TID_BD>(id, bd_log_f{}
                                          .set(bd_log_f::learn_enable, 1)
                                          .set(bd_log_f::half_age, half_of_five_minutes)
                                          .set(bd_log_f::fgid_shg0, this_card)
                                          .set(bd_log_f::fgid_shg1, this_card)
                                          .set(bd_log_f::fgid_shg2, this_card))),
      cp_(cp) {}

cp_xid& cp_bridge::add(cp_interface& circuit, u8 split_horizon_group) {
    // The circuit must have its XID first, since its ingress record names the port by raw(). That
    // record also repeats the split-horizon group, which has to agree with the one in the XID.
    cp_xid& port = add(add_circuit(cp_, circuit), split_horizon_group);
    circuit.l2_ingress.set(uidb_ing_l2_st::bd_lkup_bit, 1)
        .set(uidb_ing_l2_st::vpls_sxid, port.raw())
        .set(uidb_ing_l2_st::vpls_sh_grp, split_horizon_group);
    circuit.set(uidb_ing_l2_st::vpls_bd_id, domain.index);
    return port;
}

cp_xid& cp_bridge::add(cp_xid port, u8 split_horizon_group) {
    port.record.set(xid_log_f::vpls_service, 1)
        .set(xid_log_f::learn_enable, 1)
        .set(xid_log_f::learn_count_ptr, hvx_lptr_t::of(cp_.allocate(HVY_TID_XID_LEARN_COUNT)))
        .set(xid_log_f::split_horizon_group, split_horizon_group);
    port.set(xid_log_f::bd_id, domain.index);

    using key_f = hvx_l2_np_ttf_bd_mem_key_st;
    using member_f = hvx_l2_np_ttf_bd_mem_res_st;
    // The size before the push numbers the copy and the size after it is the count: the second
    // port gets copy 1, and num_members becomes 2.
    cp_.insert<HVY_TID_L2_BRGMEM>(
        key_f{}.set(key_f::bd_id, domain.index).set(key_f::copy_num, flood_states_.size()),
        member_f{}.set(member_f::active_member, 1).set(member_f::xid, port.raw()));
    // Group 0 is kept as state 1 and group 1 as state 2. The list stays in the order of the copy
    // numbers.
    flood_states_.push_back(1 + split_horizon_group);
    domain.record.set(bd_log_f::num_members, flood_states_.size());
    // The chain is made anew from the whole list with each port, and the root then leads to the
    // new one.
    domain.set(bd_log_f::rep_root_shg0,
               add_replication_chain(cp_, REPNODE_L2FL_STR, domain.index, flood_states_));
    // Callers keep the reference answered here. A deque leaves its elements in place when it grows
    // at the end, where a vector would move them.
    return ports_.emplace_back(port);
}

cp_xid& cp_bridge::add_vxlan(u32 vni, be32 source, const std::vector<be32>& far_ends) {
    using vni_f = hvx_vni_info_res_st;
    using key_f = hvx_l2_np_ttf_bd_mem_key_st;
    using member_f = hvx_l2_np_ttf_bd_mem_res_st;
    // The segment joins ports_ but not flood_states_, so it counts neither in num_members nor in
    // the chain of the ports.
    cp_xid& segment = ports_.emplace_back(add_xid(
        cp_, xid_record(HVX_L2_NP_TTF_XID_VNI_TYPE)
                 .set(xid_log_f::vpls_service, 1)
                 .set(xid_log_f::learn_enable, 1)
                 .set(xid_log_f::learn_count_ptr, hvx_lptr_t::of(cp_.allocate(HVY_TID_XID_LEARN_COUNT)))
                 .set(xid_log_f::bd_id, domain.index)
                 .set(xid_log_f::vni::vni_id, vni)
                 .set(xid_log_f::vni::tnnl_sip, source.value())));
    cp_.insert<HVY_TID_VNI_INFO>(hvx_vni_info_key_st{}.set(hvx_vni_info_key_st::vni_id, vni),
                                 vni_f{}.set(vni_f::xid, segment.raw()).set(vni_f::bd_id, domain.index));
    // Copies count from 0 here too. vni_ing_repl in the key keeps copy 0 of the far ends from
    // being copy 0 of the ports. The entries share one XID and differ in vni_dip.
    for (size_t copy = 0; copy < far_ends.size(); ++copy)
        cp_.insert<HVY_TID_L2_BRGMEM>(
            key_f{}.set(key_f::bd_id, domain.index).set(key_f::vni_ing_repl, 1).set(key_f::copy_num, copy),
            member_f{}
                .set(member_f::active_member, 1)
                .set(member_f::vni_ole, 1)
                .set(member_f::xid, segment.raw())
                .set(member_f::vni_dip, far_ends[copy].value()));
    domain.record.set(bd_log_f::vni_vxlan, 1)
        .set(bd_log_f::vni_ing_replication, 1)
        .set(bd_log_f::num_vni_shg0, far_ends.size());
    // One state for each far end, with the value that add() stores for group 0.
    domain.set(bd_log_f::rep_root_vniole, add_replication_chain(cp_, REPNODE_L2FL_STR, domain.index,
                                                                std::vector<u8>(far_ends.size(), 1)));
    return segment;
}

void cp_bridge::add_static(const mac_addr_t& mac, const cp_xid& port, hvx_l2_np_ttf_fib_res_st entry) {
    using f = hvx_l2_np_ttf_fib_res_st;
    // The fields set here win over the same ones in the caller's entry, and the rest of it stays.
    // The port must be the one that add() or add_vxlan() answered: they fill a record of their
    // own, and learn_count_ptr is taken from it.
    post(mac, true,
         entry.set(f::static_mac, 1)
             .set(f::XID, port.raw())
             .set(f::global_XID, xid_t::of(port.raw())[xid_t::global])
             .set(f::xid_learn_key, UINT8_MAX)
             .set(f::xid_stats_ptr, port.record[xid_log_f::learn_count_ptr]));
}

void cp_bridge::remove_static(const mac_addr_t& mac) { post(mac, false, {}); }

cp_interface& cp_bridge::add_router(const mac_addr_t& mac) {
    using f = hvx_l2_np_ttf_fib_res_st;
    // The interface comes first, because the domain's record and the static entry both hold its
    // index. These two are what add_bvi() leaves to its caller.
    const cp_bvi bvi = add_bvi(cp_, domain.index, mac);
    domain.record.set(bd_log_f::bvi, 1).set(bd_log_f::bvi_mac_addr, mac);
    domain.set(bd_log_f::bvi_uidb_index, bvi.interface.uidb_index);
    post(mac, true,
         f{}.set(f::static_mac, 1).set(f::bvi, 1).set(f::bvi_uidb_index, bvi.interface.uidb_index));
    // bvi ends here, but it holds a reference, so the interface outlives it.
    return bvi.interface;
}

// A request is served as it is written, so one place of the ring is enough.
void cp_bridge::post(const mac_addr_t& mac, bool add, const hvx_l2_np_ttf_fib_res_st& entry) {
    using key_f = hvx_l2_np_ttf_fib_key_st;
    using message_f = hvx_l2_mbx_host_to_np_res_st;
    const key_f key = key_f{}.set(key_f::add_mac, add).set(key_f::bd_id, domain.index).set(key_f::smac, mac);
    // The message must lie in its place before the request below announces it.
    cp_.write<HVY_TID_L2_MBX_HOST_TO_NP>(0,
                                         message_f{}.set(message_f::key, key).set(message_f::result, entry));

    using request_f = global_cfg_st::l2_mbx_h2n_host;
    cp_.write<HVY_TID_GLOBAL_CFG>(GLOBAL_L2_MBX_H2N_HOST_INDEX,
                                  global_cfg_st{}
                                      .set(global_cfg_st::type, GLOBAL_L2_MBX_H2N_HOST_INDEX)
                                      .set(request_f::request, 1)
                                      .set(request_f::sequence, ++sequence));
}

}  // namespace fwd
