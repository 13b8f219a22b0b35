/*
 * Turns physical table entries back into logical keys and results, with a pair of functions chosen
 * by table number. A request goes through row_of to a function that is usually a typed translator
 * in a wrapper, which checks the destination, clears it and stores the record that the translator
 * returns. Translators work from the physical record and a reading, which carries the entry's
 * index and the handle callback. Policers go round the wrapper because they need what the
 * destination already holds.
 */
#include "tables/translate/reverse.h"

#include "tables/bfd/logical.h"
#include "tables/bfd/physical.h"
#include "tables/bridge/logical.h"
#include "tables/bridge/physical.h"
#include "tables/global/fields.h"
#include "tables/global/logical.h"
#include "tables/mac/logical.h"
#include "tables/mac/physical.h"
#include "tables/policer/convert.h"
#include "tables/policing/logical.h"
#include "tables/policing/physical.h"
#include "tables/punt/logical.h"
#include "tables/punt/lpts.h"
#include "tables/translate/frame.h"

namespace fwd {
namespace {

// What a result needs beside its entry.
struct reading {
    // Given by the caller for results; it is 0 while a key is translated.
    u32 index;
    handle_maker handles;
};

// Here index is the physical key itself, not the reading's index. A u16 key keeps the low 16 bits,
// so 0x10005 is read back as 5.
template <class Index>
Index index_key(const u32& index, const reading&) {
    return static_cast<Index>(index);
}

// The queue's number is taken from the entry's position in the table, cut to 16 bits, and not from
// the record.
log_qos_qinfo_st hvx_p2l_xlate_wred_rslt(const wred_q_tbl_result_st& in, const reading& from) {
    return {.queue_id = static_cast<u16>(from.index),
            .red_enabled = in.ua,
            .weight = in.norm_w,
            .cfg_qlimit = in.q_th,
            .inst_qlen = in.iqlen,
            .avg_qlen = in.aqlen_i};
}

u16 hvx_p2l_xlate_wred_curve_rslt(const red_curve_resp_type& in, const reading&) { return in.start_prob; }

// The first word is the high half: the words 1 and 2 give 0x100000002.
u64 hvx_p2l_xlate_stats_static_rslt(const std::array<u32, 2>& words, const reading&) {
    return u64{words[0]} << 32 | words[1];
}

auto hvx_p2l_xlate_lpts_key_sel_rslt(const lpts_hash_key_select_t& in, const reading&) {
    using L = lpts_hash_key_select_log_t;
    return L{}
        .set(L::index_next_node, in[lpts_hash_key_select_t::next_sel_node])
        .copy(in, L::fields_mask, L::app_count);
}

// The index decides how the record is read: it becomes the logical type and selects the fields
// that both sides share. A wrong index therefore reads the same bytes as another kind of entry.
global_cfg_st hvx_p2l_xlate_global_cfg_rslt(const global_cfg_entry_st& in, const reading& from) {
    using L = global_cfg_st;
    using P = global_cfg_entry_st;
    constexpr u32 macs_per_index_block = 21844;
    L out = L{}.set(L::type, from.index);
    for_each_shared_global_field(from.index,
                                 [&](auto logical, auto physical) { out.set(logical, in[physical]); });
    if (from.index == GLOBAL_L2VPN_INDEX) {  // the data plane's half
#define COPY(name) out.set(L::l2vpn::name, in[P::l2vpn::name])
        COPY(slow_request_pending);
        COPY(head_block_in_use);
        COPY(tail_block_in_use);
        COPY(number_of_index_blocks);
        COPY(next_block_index);
        COPY(pending_free_block);
#undef COPY
        // The number of MAC entries is derived from whole index blocks, so it moves in steps of
        // 21844: 3 blocks are read back as 65532, however full they are.
        out.set(L::l2vpn::number_macEntries_inUse,
                in[P::l2vpn::number_of_index_blocks] * macs_per_index_block);
    }
    return out;
}

u32 hvx_p2l_xlate_xid_learn_count_rslt(const learn_count_st& in, const reading&) {
    return in[learn_count_st::count];
}

// The same physical record as for a cross-connect's count, but the count goes into a larger
// logical record whose other fields stay zero.
auto hvx_p2l_xlate_bd_2_learn_count_st_rslt(const learn_count_st& in, const reading&) {
    using L = hvx_l2_np_ttf_bd_res_st;
    return L{}.set(L::bd_learn_count, in[learn_count_st::count]);
}

auto hvx_p2l_xlate_l2_smac_key(const l2_ufib_key_st& in, const reading&) {
    using L = hvx_l2_np_ttf_fib_key_st;
    using P = l2_ufib_key_st;
    return L{}
        .set(L::invalid, in[P::request::invalid])
        .set(L::bd_id, in[P::request::bd_id])
        .set(L::smac, in[P::mac]);
}

// Where a MAC address leads: to a bridge interface, or to a cross-connect.
hvx_l2_np_ttf_fib_res_st destination_of(const l2_ufib_st& in) {
    using L = hvx_l2_np_ttf_fib_res_st;
    using P = l2_ufib_st;
    // Exactly one kind of destination is filled in. With bvi set the XID stays zero, and without
    // it the bridge interface's index does.
    if (in[P::bvi]) return L{}.set(L::bvi, 1).set(L::bvi_uidb_index, in[P::uidb_index]);
    return L{}.set(L::XID, in[P::xid]);
}

// Starts from the destination, then adds the fields that have the same name on both sides, and
// after them those that are named differently.
auto hvx_p2l_xlate_l2_smac_rslt(const l2_ufib_st& in, const reading& from) {
    using L = hvx_l2_np_ttf_fib_res_st;
    using P = l2_ufib_st;
    L out = destination_of(in);
    out.copy(in, L::evpn, L::filter, L::static_mac, L::vni, L::mac_secure_enable, L::mac_secure_actions,
             L::thresh_mac_secure, L::evpn_local_lrn, L::evpn_lrn_from_inj, L::evpn_multi_home,
             L::vxlan_mac_mh, L::etree_leaf, L::move_count, L::bd_learn_key, L::xid_learn_key, L::timestamp)
        .set(L::global_XID, in[P::global_xid])
        .set(L::learned_local, in[P::local])
        .set(L::evpn_hybrid_mac, in[P::hybrid_mac])
        .set(L::evpn_evi_rmt, in[P::evpn_rmt_mac]);
    // The label is read only for a remote EVPN MAC; for others the logical label stays zero.
    if (in[P::evpn_rmt_mac])
        out.set(L::evpn_label, mpls_label_type::of(in[P::service::evpn_label / mpls_label_st::label]));
    // The entry holds a plain index into the learn count table, while the logical side wants a
    // handle. The callback writes that handle straight into the record, which must therefore be
    // complete before it is returned by value.
    if (from.handles.fn)
        from.handles.fn(from.handles.ctx, XID_LEARN_COUNT_STR, out.ref(L::xid_stats_ptr),
                        in[P::xid_learn_ptr]);
    return out;
}

// One physical record supplies both the key and the result of the logical request. The result
// holds no more than the destination, without the attributes that a full MAC entry has.
auto hvx_p2l_xlate_l2_mbx_host_to_np_rslt(const l2_ufib_st& in, const reading&) {
    using L = hvx_l2_mbx_host_to_np_res_st;
    using K = hvx_l2_np_ttf_fib_key_st;
    using P = l2_ufib_st;
    return L{}
        .set(L::key / K::invalid, in[P::request::invalid])
        .set(L::key / K::add_mac, in[P::request::add_mac])
        .set(L::key / K::bd_id, in[P::request::bd_id])
        .set(L::key / K::smac, in[P::mac])
        .set(L::result, destination_of(in));
}

// The physical source address is read back as the tunnel's destination address.
auto hvx_p2l_xlate_l2_mbx_np_to_host_rslt(const l2_mbx_np_to_host_st& in, const reading&) {
    using L = hvx_l2_mbx_np_to_host_res_st;
    using P = l2_mbx_np_to_host_st;
    return L{}
        .copy(in, L::evpn_mac_add, L::evpn_mac_move, L::evpn_mac_delete, L::evpn_lrn_from_inj, L::evpn_bd_id,
              L::evpn_mac, L::evpn_xid, L::bd_learn_key, L::xid_learn_key)
        .set(L::vni_tnnl_dip, in[P::sip])
        .set(L::vni_tnnl_vrf, in[P::vrf_id]);
}

// Takes just the two statistics fields, one from the receive part and one from the transmit part;
// the rest of the logical context is zero.
auto hvx_p2l_xlate_hwbfd_async_session_ctx_rslt(const hwbfd_async_st& in, const reading&) {
    using L = hvx_hwbfd_async_session_ctx_result_st;
    using P = hwbfd_async_st;
    return L{}
        .set(L::host_ctx / hvx_hwbfd_host_ctx_st::rx_stats, in[P::ucode_rx / hwbfd_ucode_rx_st::rx_stats])
        .set(L::host_ctx / hvx_hwbfd_host_ctx_st::tx_stats, in[P::ucode_tx / hwbfd_ucode_tx_st::tx_stats]);
}

auto hvx_p2l_xlate_flow_qos_key(const flow_qos_hash_key_st& in, const reading&) {
    using L = hvx_flow_qos_hash_key_log_st;
    // The version is tested as a flag, not compared with 4 or 6. When it is set, the IPv6 address
    // is copied and the ports and protocol stay zero; when it is clear, the IPv4 addresses, ports
    // and protocol are copied.
    L out = L{}.copy(in, L::dir, L::ip_version, L::ip_frag, L::uidb_index, L::class_id, L::np_port);
    if (out[L::ip_version]) return out.copy(in, L::ipv6_addr);
    return out.copy(in, L::srcip, L::dstip, L::sport, L::dport, L::protocol);
}

auto hvx_p2l_xlate_flow_qos_rslt(const flow_qos_hash_str& in, const reading&) {
    using L = hvx_flow_qos_hash_result_log_st;
    return L{}.copy(in, L::refresh, L::valid, L::timestamp, L::flow_pol_tb, L::flow_qos_age_timeout);
}

using reverse_fn = trans_layer_rc (*)(bytes_view physical, bytes_span logical, const reading& from);

// In and Out are deduced from the translator's signature, so the size check and the zero-extension
// follow its record types.
template <class In, class Out>
trans_layer_rc run(Out (*translate)(const In&, const reading&), bytes_view physical, bytes_span logical,
                   const reading& from) {
    // This test must come before the clearing, so that a refusal leaves the destination as it was.
    if (logical.size() < sizeof(Out)) return Not_OK;
    // Clears the whole span and not just the record: with a record of 40 bytes in a span of 64,
    // the last 24 become zero too.
    std::ranges::fill(logical, 0);
    store_le<Out>(logical.data(), translate(zero_extended<In>(physical), from));
    return OK_pushHW;
}

// Gives translators of different record types one signature, so that they can share a table. The
// lambda captures nothing, which lets it become a plain function pointer.
template <auto Translate>
constexpr reverse_fn typed = [](bytes_view physical, bytes_span logical, const reading& from) {
    return run(Translate, physical, logical, from);
};

trans_layer_rc policer_rslt(bytes_view physical, bytes_span logical, const reading&) {
    using config = log_qos_pol_cfg_params_st;
    if (logical.size() < sizeof(config)) return Not_OK;
    // The caller's configuration is loaded before the conversion because x86_pol_p2l takes it as
    // both input and output. Clearing the destination first, as run does, would lose the caller's
    // choice of units.
    auto cfg = load_le<config>(logical.data());
    const trans_layer_rc rc = x86_pol_p2l(zero_extended<policer_read_response_type_st>(physical), cfg);
    store_le<config>(logical.data(), cfg);
    return rc;
}

trans_layer_rc refused(bytes_view, bytes_span, const reading&) { return Not_OK; }
// Answers success without touching the destination, so the caller finds there whatever it held
// before the call.
trans_layer_rc left_as_it_is(bytes_view, bytes_span, const reading&) { return OK_pushHW; }

struct p2l_ucode_func_table_t {
    str_numbers_en number = UNDEF_STR;
    // By default both directions refuse, so a default row can stand for a table that is not
    // listed.
    reverse_fn xlate_key = refused, xlate_result = refused;
};

// Rows are found by number, so their order is free. A table may support one direction and refuse
// the other: STATS_STATIC_STR gives back a result but no key.
constexpr p2l_ucode_func_table_t p2l_ucode_func_table[] = {
    {WRED_STR, typed<index_key<u16>>, typed<hvx_p2l_xlate_wred_rslt>},
    {STATIC_POLICER_STR, typed<index_key<u32>>, policer_rslt},
    {STATS_STATIC_STR, refused, typed<hvx_p2l_xlate_stats_static_rslt>},
    {DYN_STATS_STR, left_as_it_is, refused},
    {LPTS_KEY_SEL_STR, refused, typed<hvx_p2l_xlate_lpts_key_sel_rslt>},
    {GLOBAL_CFG_STR, typed<index_key<u32>>, typed<hvx_p2l_xlate_global_cfg_rslt>},
    {XID_LEARN_COUNT_STR, refused, typed<hvx_p2l_xlate_xid_learn_count_rslt>},
    {BD_LEARN_COUNT_STR, refused, typed<hvx_p2l_xlate_bd_2_learn_count_st_rslt>},
    {L2_SMAC_STR, typed<hvx_p2l_xlate_l2_smac_key>, typed<hvx_p2l_xlate_l2_smac_rslt>},
    {DYN_POLICER_STR, refused, policer_rslt},
    {WRED_CURVE_STR, typed<index_key<u16>>, typed<hvx_p2l_xlate_wred_curve_rslt>},
    {HWBFD_ASYNC_SESSION_STR, left_as_it_is, typed<hvx_p2l_xlate_hwbfd_async_session_ctx_rslt>},
    {L2_MBX_HOST_TO_NP_STR, refused, typed<hvx_p2l_xlate_l2_mbx_host_to_np_rslt>},
    {L2_MBX_NP_TO_HOST_STR, refused, typed<hvx_p2l_xlate_l2_mbx_np_to_host_rslt>},
    {FLOW_QOS_HASH_STR, typed<hvx_p2l_xlate_flow_qos_key>, typed<hvx_p2l_xlate_flow_qos_rslt>},
};

// A linear search, in which the first match wins. An unknown number gets a default row, so callers
// can call through the pointers without a test for null.
p2l_ucode_func_table_t row_of(u32 number) {
    const auto* row = std::ranges::find(p2l_ucode_func_table, number, &p2l_ucode_func_table_t::number);
    return row != std::end(p2l_ucode_func_table) ? *row : p2l_ucode_func_table_t{};
}

}  // namespace

// The reading is empty here, so a key translator must take all it needs from p_key.
trans_layer_rc hvx_p2l_key_xlate(u32 str_id, bytes_view p_key, bytes_span l_key) {
    return row_of(str_id).xlate_key(p_key, l_key, {});
}

// The index and the callback travel together to the translator, and those that need neither ignore
// them.
trans_layer_rc hvx_p2l_result_xlate(u32 str_id, u32 index, bytes_view p_result, bytes_span l_result,
                                    handle_maker handles) {
    return row_of(str_id).xlate_result(p_result, l_result, {index, handles});
}

}  // namespace fwd
