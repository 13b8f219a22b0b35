/*
 * Looks up the neighbour's address together with the port, so that one address on two ports has
 * two entries, and adds the frame to the entry's received or sent pair, or to a miss counter if
 * there is no entry.
 */
#include "dplane/ipfeatures/mac_accounting.h"

#include "lookup/hash/search.h"
#include "tables/l2_services/physical.h"
#include "wire/ethernet.h"

namespace fwd {

namespace {

void account(env_t env, const mac_addr_t& address, u16 port, mac_acc_pair_e pair, u32 bytes, counter miss) {
    using key_f = mac_acc_entry_key_st;
    if (const auto* const entry =
            hash_find<MAC_ACC_STR>(key_f{}.set(key_f::mac, address).set(key_f::src_port, port)))
        count_pair(env, (*entry)[mac_acc_entry_result_st::mac_acc_stats] + pair, bytes);
    else
        count(env, miss);
}

}  // namespace

void mac_acc_smac_lookup(env_t env) {
    account(env, header_at<ether_hdr>(env->pkt_start).src, env->baf[baf_f::baf_port], MAC_ACC_RECEIVED,
            env->curr_pkt_len, counter::ingress_mac_accounting_mac_miss);
}

void mac_acc_dmac_lookup(env_t env, const mac_addr_t& destination) {
    // The caller supplies the address, from the adjacency; the frame itself is not read.
    account(env, destination, env->egr_port[egress_port_st::hw_np_port], MAC_ACC_SENT, env->l2_frame_len,
            counter::egress_mac_accounting_mac_miss);
}

}  // namespace fwd
