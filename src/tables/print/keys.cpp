// The keys of the hash tables.
#include "tables/bfd/physical.h"
#include "tables/bridge/physical.h"
#include "tables/cfm/physical.h"
#include "tables/inject/physical.h"
#include "tables/intf_hash/physical.h"
#include "tables/ipmc/physical.h"
#include "tables/l2_services/physical.h"
#include "tables/l2mc/physical.h"
#include "tables/lag/physical.h"
#include "tables/leaf/physical.h"
#include "tables/mac/physical.h"
#include "tables/monitor/physical.h"
#include "tables/mvpn/physical.h"
#include "tables/nsh/physical.h"
#include "tables/policing/physical.h"
#include "tables/print/print.h"
#include "tables/print/printers.h"
#include "tables/punt/lpts.h"
#include "tables/replication/physical.h"
#include "tables/rpf/physical.h"
#include "tables/subscriber/physical.h"
#include "tables/tunnel/physical.h"
#include "tables/uidb/physical.h"

namespace fwd {

namespace {

// The start of a hash entry.
class hash_key {
public:
    hash_key(entry_text& text, bytes_view data) : text_(text), data_(data) {}

    // The id is the single byte in front of the key. With no data it reads as 0, as the missing
    // bytes of a key do.
    u32 hash_tbl_id() const { return data_.empty() ? 0 : data_[0]; }

    template <class Key>
    lines<Key> key() const {
        // The negated test gives the number of bytes to skip, 1 or 0. Nine bytes of data leave
        // eight for the key, while empty data stays empty, where subspan(1) would be out of range.
        // The lines constructor then copies what there is and leaves the rest of Key zero.
        return {text_, data_.subspan(!data_.empty())};
    }
    // The key, after the heading and the line of the table's id.
    template <class Key>
    lines<Key> opened() const {
        // The title is written at once, and the result is an indented copy, so the id and the
        // fields that the caller prints through the returned object line up under the heading.
        const auto out = key<Key>().heading("KEY:\n");
        out.number("hash_tbl_id", hash_tbl_id());
        return out;
    }

private:
    entry_text& text_;
    bytes_view data_;
};

// Prints an array field with one line for each element. The indents are in the format strings, so
// the prefix of `out` has no effect here.
void print_elements(const auto& out, auto field) {
    out.text.print("  {}:\n", field.name);
    int i = 0;
    // out[field] returns a copy, which the range-for keeps alive for the whole loop. An element of
    // 0x1f prints as 31, right-aligned in ten columns, then (0x1f).
    for (const u32 byte : out[field])
        out.text.print("    {0}[{1}]: {2:10} ({2:#x})\n", field.name, i++, byte);
}

void print_flow_key(const hash_key& entry) {
    using f = lpts_hash_key_t;
    const auto out = entry.key<f>().heading("KEY:\n");
    // This line is laid out by hand: the label's 13 characters are padded to 35 columns, and an id
    // of 5 then gives "= 5 (0x5)".
    out.text.print("{0:35}= {1} ({1:#x})\n", "  hash_tbl_id", entry.hash_tbl_id());
    out(f::fields_mask, f::l3protocol, f::hash_afi, f::key_len, f::is_bundle, f::is_virtual, f::vID,
        f::ifhandle);
    if (out[f::hash_afi] == LPTS_HASH_TABLE_TYPE_BFD) {
        using v = f::bfd_flow;
        return out.under("  bfd: ")(v::discriminator, v::local_port, v::local_hole, v::l4protocol);
    }

    using v = f::ipv46_flow;
    // under() replaces the prefix instead of adding to it, so the string has to carry the two
    // leading spaces itself.
    const auto ip = out.under("  ipv4/6: ");
    ip(v::remote_port, v::u_type, v::l4protocol, v::is_syn, v::is_frag);
    // Only the fields that go with u_type are printed. A value outside these four adds no line,
    // and the addresses still follow.
    switch (out[v::u_type]) {
    case LPTS_U_PORT: ip(v::local_port, v::local_hole); break;
    case LPTS_U_ICMP: ip(v::icmp_type, v::icmp_hole); break;
    case LPTS_U_IGMP: ip(v::igmp_type, v::igmp_hole); break;
    case LPTS_U_SPI: ip(v::spi); break;
    default: break;
    }
    // BFD has already returned, so every value other than IPV4 takes the ipv6 branch. The
    // collapsed addresses there are printed dotted as well, not as IPv6 text.
    if (out[f::hash_afi] == LPTS_HASH_TABLE_TYPE_IPV4)
        out.under("  ipv4: ")(dotted{f::ipv4_flow::local_addr}, dotted{f::ipv4_flow::remote_addr});
    else
        out.under("  ipv6: ")(dotted{f::ipv6_flow::local_collapsed_addr},
                              dotted{f::ipv6_flow::remote_collapsed_addr});
}

void print_gre_key(const lines<gre_qual_key_st>& out) {
    using f = gre_qual_key_st;
    if (out[f::gre_feature])
        out.under("  ipv6 ")(f::ipv6::source_ip, f::ipv6::dest_ip);
    else
        out.under("  ipv4 ")(dotted{f::ipv4::source_ip}, dotted{f::ipv4::dest_ip});
    out(f::gre_key, f::vrf_id, f::gre_feature);
}

void print_peer_key(const hash_key& entry) {
    using f = evpn_mh_peer_key_st;
    const auto out = entry.key<f>();
    item_list list(out.text);
    list.block();
    list.value("hash_tbl_id: 0x{:08x}", entry.hash_tbl_id());
    list.value("router_id: {}", out[f::router_id]);
    list.value("esi: {}", out[f::esi]);
}

// Uses key() and not opened(), so there is no heading and the id line stands at the margin with
// the fields.
void print_class_key(const hash_key& entry) {
    using f = h_qos_vek_hash_key_st;
    const auto out = entry.key<f>();
    out.number("hash_tbl_id", entry.hash_tbl_id());
    out(f::uidb_index, f::class_id, f::np_port, f::sat_icl_bundle_port, f::ctrl_egress, f::ctrl_ingress);
}

// The caller passes key(), so the id byte is skipped without getting a line of its own. The indent
// applies to ipv6_addr alone, because indented() returns a copy and leaves `out` as it was.
void print_flow_qos_key(const lines<flow_qos_hash_key_st>& out) {
    using f = flow_qos_hash_key_st;
    out(f::uidb_index, f::class_id, f::np_port);
    out.indented()(f::ipv6_addr);
    out(f::ip_version, f::ip_frag);
}

void print_station_key(const lines<l2_ufib_key_st>& out) {
    out(l2_ufib_key_st::bd_id);
    print_elements(out, l2_ufib_key_st::mac);
}

void print_port_mac_key(const lines<mac_acc_entry_key_st>& out) {
    using f = mac_acc_entry_key_st;
    // out[] returns by value, so the address needs a named copy for the view to point into; a view
    // of the temporary would dangle. The six bytes are then joined two by two with dots.
    const mac_addr_t mac = out[f::mac];
    const bytes_view bytes = mac;
    out.line(f::mac.name,
             hex_text(bytes.first(2)) + '.' + hex_text(bytes.subspan(2, 2)) + '.' + hex_text(bytes.last(2)));
    out(f::src_port);
}

// Both key types have S and G as arrays. The last field differs, so the caller passes it: vrf_id
// for ipm6_sg_key_t, bd_id for l2m6_leaf_key_st.
template <class Key>
void print_ipv6_sg_key(const lines<Key>& out, auto scope) {
    print_elements(out, Key::S);
    print_elements(out, Key::G);
    out(scope);
}

void print_link_local_key(const lines<hvx_ipv6_ll_key_st>& out) {
    out(hvx_ipv6_ll_key_st::ll_ifhandle);
    out.under("  ll_dst_ip")(hvx_ipv6_ll_key_st::ll_dst_ip);
}

void print_ipoe_key(const lines<ipoe_sub_phy_leaf_key_type>& out) {
    using f = ipoe_sub_phy_leaf_key_type;
    out(f::parent_uidb, f::ovlan, f::ivlan);
    print_elements(out, f::smac);
    print_elements(out, f::pad);
}

// False for a table whose key has no printer.
bool print_key(u32 number, entry_text& text, bytes_view data) {
    const hash_key entry(text, data);
    // clang-format off
#define KEY(table, ...) \
    case table: { using f = key_of<table>; entry.opened<f>()(__VA_ARGS__); break; }
    // Each KEY is a whole case with its own braces and break, and `f` is the key type of the table
    // it names. A bare case label in front of it falls into it and is decoded with that same type,
    // so tables that share a case must share the key layout.
    switch (number) {
        KEY(IFH2UIDB_STR, f::ifhandle)
        KEY(CFM_HWO_RX_RSLT_STR, f::uidb_index, f::peer_mep_id, f::md_level)
        KEY(PPPOE_STR, f::parent_uidb_index, f::pppoe_sid)
        KEY(L2TP_STR, f::l2tp_sid_tid)
        KEY(MPLS_RPF_STR, f::uidb_11msb, f::rpf_id)
        KEY(VNI_INFO_STR, f::vni_id)
        KEY(L2_BRGMEM_STR, f::type, f::bd_id, f::olist_idx)
        KEY(ACL_INTF_STR, f::acl_id, f::uidb_index, f::ace_id)
        KEY(VIDMON_INTF_STR, f::class_id, f::uidb_index, f::ctrl_pad1, f::ctrl_ingress, f::ctrl_egress,
            f::ctrl_pad2, f::ctrl_pad3, f::np_port)
        case IPM6_OLE_STR:
        KEY(IPM4_OLE_STR, f::mli, f::olist_idx)
        KEY(IPM4_SG_STR, f::S, f::G, f::vrf_id)
        case IPM4_BIDIR_STR: case IPM6_BIDIR_STR: case IPM6_NRPF_STR:
        KEY(IPM4_NRPF_STR, f::mli, f::uidb_index)
        KEY(MVPN_ENCAP_STR, f::encap_id)
        case MVPN_MLC_V6_STR:
        KEY(MVPN_MLC_V4_STR, f::vrf_id)
        KEY(SPAN_FWD_STR, f::src_type, f::src_index)
        KEY(MOFRR_WD_STR, f::wd_cnt_key)
        KEY(P2MP_MPLS_OLE_STR, f::label, f::copy_num)
        KEY(PRRT_PIT_STR, f::output_if_handle, f::packet_type)
        KEY(PROT_LAG_STR, f::port_id, f::prot_id)
        KEY(L2MC_OL_ENTRY_STR, f::mli, f::copy_num)
        KEY(L2M4_SG_STR, f::S, f::G, f::bd_id)
        KEY(HWBFD_HASH_RSLT_STR, f::is_echo, f::discriminator)
        KEY(NSH_SC_STR, f::spi, f::si)
        KEY(NSH_MDATA_TERM_STR, f::mdata_location, f::mdata_value, f::disposition_id)
        KEY(GRE_IFH2INDEX_STR, f::pkttype, f::ifhandle)
#undef KEY
    // clang-format on
    case LPTS_HASH_STR: print_flow_key(entry); break;
    case EVPN_MH_PEER_STR: print_peer_key(entry); break;
    case QOS_INTF_STR: print_class_key(entry); break;
    case L2_SMAC_STR: print_station_key(entry.opened<l2_ufib_key_st>()); break;
    case IPM6_SG_STR: print_ipv6_sg_key(entry.opened<ipm6_sg_key_t>(), ipm6_sg_key_t::vrf_id); break;
    case L2M6_SG_STR: print_ipv6_sg_key(entry.opened<l2m6_leaf_key_st>(), l2m6_leaf_key_st::bd_id); break;
    case VRRP_MAC_STR:
    case MAC_ACC_STR: print_port_mac_key(entry.opened<mac_acc_entry_key_st>()); break;
    case GRE_QUAL_STR: print_gre_key(entry.opened<gre_qual_key_st>()); break;
    case IPV6_LL_STR: print_link_local_key(entry.opened<hvx_ipv6_ll_key_st>()); break;
    case IPOE_STR: print_ipoe_key(entry.opened<ipoe_sub_phy_leaf_key_type>()); break;
    case FLOW_QOS_HASH_STR: print_flow_qos_key(entry.key<flow_qos_hash_key_st>()); break;
    case MSTI_STR:
        entry.key<msti_key_st>().heading("KEY:\n")(msti_key_st::msti, msti_key_st::main_int_ifh);
        break;
    // Nothing is printed, but the function still returns true, so the caller answers with the
    // empty text and not with the notice.
    case ISID_STR: break;

    // These two are direct tables: the key is an index, with no id before it.
    case QOS_EXT_STR: lines<qos_ext_key_st>(text, data)(qos_ext_key_st::qos_index); break;
    case LMM_COUNTER_STR:
        lines<lmm_counter_entry_key_st>(text, data)
            .heading("KEY:\n")(lmm_counter_entry_key_st::lmm_session_idx);
        break;
    // No field has been printed on this path, which lets the caller put its notice at the start of
    // the same buffer.
    default: return false;
    }
    return true;
}

}  // namespace

// A negative struct_id becomes a large unsigned number, -1 turning into 4294967295, and a notice
// would show it in that form.
int snprintf_key_struct(int struct_id, std::span<char> buffer, bytes_view data) {
    const u32 number = struct_id;
    if (entry_text text(buffer); print_key(number, text, data)) return text.length();

    bounded_text notice(buffer);
    // __LINE__ is part of the text, so moving this statement changes what the notice says.
    notice.print("TODO: key print for structure {} not implemented, {}:{}\n", number, notice_source,
                 __LINE__);
    return static_cast<int>(notice.length());
}

}  // namespace fwd
