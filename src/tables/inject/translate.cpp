// Translates the pre-route interface table and the message channels.
#include "tables/inject/logical.h"
#include "tables/inject/physical.h"
#include "tables/inject/tables.h"
#include "tables/translate/chain.h"

namespace fwd {
namespace {

using from = hvx_pit_entry_log_st;
using f = hvx_pit_entry_st;

trans_layer_rc hvx_xlate_prrt_pit_key(const hvx_pit_key_log_st& in, hvx_pit_key_st& out) {
    out.copy(in, hvx_pit_key_st::output_if_handle, hvx_pit_key_st::packet_type);
    return OK_pushHW;
}

void put_gre(const from& in, hvx_pit_entry_st& out, handle_resolver resolve) {
    using gre = f::gre;
    out.copy(in, gre::df_copy, gre::ipinip_adj, gre::gre_ipv6_transport, gre::gre_key_present,
             gre::tos_reflect, gre::dont_fragment, gre::checksum, gre::ttl, gre::tos, gre::src_ip,
             gre::dst_ip, gre::gre_key, gre::gre_lookup_proto, gre::vrf_id)
        .set(gre::unicast_stats_index, resolve(DYN_STATS_STR, in[from::unicast_stats_ptr]))
        .set(gre::stats_index, resolve(DYN_STATS_STR, in[from::stats_ptr]));
}

void put_pwhe(const from& in, hvx_pit_entry_st& out) {
    out.copy(in, f::pwhe::uidb_index, f::pwhe::pwhe_vc11, f::pwhe::pwhe_cw, f::pwhe::vc_hash)
        .set(f::pwhe::internal_label, label_word(in[from::internal_label]))
        .set(f::pwhe::vc_label, label_word(in[from::vc_label]));
}

// A PPPoE session on a pseudowire head-end is a subscriber first.
void put_subscriber(const from& in, hvx_pit_entry_st& out) {
    out.copy(in, f::l3::dst_mac);
    if (!in[from::pppoe_valid]) return;
    out.copy(in, f::l3::pppoe_id).set(f::pwhe_subscriber, in[from::pwhe_adjacency]).set(f::pwhe_adjacency, 0);
}

trans_layer_rc hvx_xlate_prrt_pit_rslt(const from& in, hvx_pit_entry_st& out, handle_resolver resolve) {
    out.copy(in, f::l3_mtu, f::ipoe_valid, f::pppoe_valid, f::pwhe_adjacency, f::gre_adjacency);
    if (in[from::gre_adjacency])
        put_gre(in, out, resolve);
    else if (in[from::pwhe_adjacency] && !in[from::pppoe_valid])
        put_pwhe(in, out);
    else if (in[from::pppoe_valid] || in[from::ipoe_valid])
        put_subscriber(in, out);
    return OK_pushHW;
}

constexpr dispatch_row rows[] = {
    dispatch<inject_tables, PRRT_PIT_STR, hvx_xlate_prrt_pit_key, hvx_xlate_prrt_pit_rslt>,
    dispatch<inject_tables, RMI_MCB_STR, hvx_short_key_xlate<u8>, hvx_zero_xlate<rmi_mcb_t>>,
};

}  // namespace

dispatch_rows inject_rows() { return rows; }

}  // namespace fwd
