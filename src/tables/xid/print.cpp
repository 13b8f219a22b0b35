// Cross-connects. The flags give the kind, and the kind chooses the items.
#include "tables/label.h"
#include "tables/print/printers.h"
#include "tables/xid/physical.h"

namespace fwd {

namespace {

using xid_f = xid_result_st;

enum class kind { unknown, ac, bundle, pseudowire, head_end, vni, pbb, evpn };

struct named_kind {
    kind what;
    std::string_view name;
};

named_kind kind_of(const xid_result_st& xid) {
    const bool pw = xid[xid_f::pw], cw = xid[xid_f::cw];
    if (xid[xid_f::local_ac]) return {kind::ac, "AC"};
    if (xid[xid_f::link_bundle]) return {kind::bundle, "Bundle"};
    if (pw && !xid[xid_f::virtual_xid])
        return {kind::pseudowire, cw ? "Pseudowire (with control word)" : "Pseudowire (no control word)"};
    if (xid[xid_f::pwhe])
        return {kind::head_end, cw ? "PW-HE (with control word)" : "PW-HE (no control word)"};
    if (xid[xid_f::vni]) return {kind::vni, "VNI"};
    if (pw) return {kind::evpn, cw ? "EVPN (with control word)" : "EVPN (no control word)"};
    return cw ? named_kind{kind::unknown, "Unknown"} : named_kind{kind::pbb, "PBB"};
}

void list_flags(item_list& list, const xid_result_st& xid) {
    using f = xid_f;
    list.block("Flags");
    list.flags(xid, as("Learn enable", f::learn_enable));
    if (xid[f::pw] && xid[f::virtual_xid]) list.name(xid[f::vc_type4] ? "Type 4" : "Type 5");
    list.flags(xid, as("Local replication", f::local_replication), as("Unbound", f::unbound),
               as("Learn limit no learn", f::learn_limit_nolearn),
               as("Learn limit drop", f::learn_limit_drop));
    if (!xid[f::lb_hash_sel]) list.name("Load balance flow based");
    list.flags(xid, as("Flow Label imposition", f::flow_label_impose), as("VPLS", f::vpls_service),
               as("PW DHCP snoop trusted", f::pw_dhcp_snoop_trusted_bit),
               as("PW DHCP snoop", f::pw_dhcp_snoop_en), as("EVPN flood block", f::evpn_flood_block),
               as("Ingress block", f::ing_stp_blocked), as("Egress block", f::egr_stp_blocked),
               as("Learn only", f::learn_only), as("MSTI enabled", f::msti_enabled),
               as("KWD enabled", f::kwd_enabled), as("CP Learning", f::control_plane_lrn), f::coherency);
    list.none_if_empty();
}

void list_esi(item_list& list, const lines<xid_f>& xid) {
    list.value_unless_zero("ESI: {}", xid[xid_f::esi]);
}

void list_class(item_list& list, const lines<xid_f>& xid) {
    if (xid[xid_f::kwd_enabled]) list.value("Forward Class: {}", xid[xid_f::kwd_class_id]);
}

void list_circuit(item_list& list, const lines<xid_f>& xid, bool bundle) {
    using v = xid_f::info::lag;
    list.block();
    list.value("uIDB Index: 0x{:04x}", xid[v::uidb_index]);
    bundle ? list.value("LAG ID: {}", xid[v::lag_id]) : list.value("VQI: 0x{:04x}", xid[v::vqi_voq]);
    if (!xid[xid_f::vpls_service]) xid.indented()(v::vpws_remote_pw);
    list_esi(list, xid);
    if (!bundle) return;
    list.value("EFP egress hash: {}", xid[xid_f::lb_hash_sel] ? "XID value based" : "Flow Based");
    if (xid[xid_f::lb_hash_sel]) list.extend(", value = {}", xid[v::lag_raw_hash] + 1);
}

void begin_label_block(item_list& list, const lines<xid_f>& xid) {
    list.block();
    xid.text.write(xid[xid_f::lb_hash_sel] ? "VC label hash, " : "Flow based hash, ");
}

void list_label(item_list& list, std::string_view name, mpls_label_st label) {
    list.value("{}: 0x{:05x}", name, label[mpls_label_st::label]);
    list.value("EOS: 0x{:x}", label[mpls_label_st::eos]);
    list.value("EXP: 0x{:x}", label[mpls_label_st::exp]);
}

template <class View>
void list_path(item_list& list, const lines<xid_f>& xid) {
    list.value("nR-LDI Hash: 0x{:02x}", xid[View::l3_raw_hash]);
    list.value("R-LDI Hash: 0x{:02x}", xid[View::rldih]);
    list.value("LAG Hash: 0x{:02x}", xid[View::lag_raw_hash]);
    list_label(list, "VC output label", xid[View::vc_label]);
}

void list_pseudowire(item_list& list, const lines<xid_f>& xid) {
    using v = xid_f::info::pw;
    begin_label_block(list, xid);
    list_path<v>(list, xid);
    list.value("LDI: 0x{:04x}", xid[v::l2vpn_ldi_ptr]);
    list.value("stats ptr: 0x{:08x}", xid[v::imp_pw_stats_ptr]);
    list_class(list, xid);
    list_esi(list, xid);
}

void list_head_end(item_list& list, const lines<xid_f>& xid) {
    using v = xid_f::info::pwhe;
    begin_label_block(list, xid);
    list.value("uIDB Index: 0x{:04x}", xid[v::uidb_index]);
    list_path<v>(list, xid);
    list_label(list, "PWHE internal label", xid[v::vc_ll]);
    list.value("Egress Port: 0x{:08x}", xid[v::egress_np_port]);
    list_esi(list, xid);
}

void list_vni(item_list& list, const lines<xid_f>& xid) {
    using v = xid_f::info::vni;
    list.block();
    list.value("stats_ptr: 0x{:06x}", xid[v::base_stats_ptr]);
    list.value("vni_type: {}", xid[v::vni_type]);
    list.value("S-IP: {}", ipv4_text(xid[v::tnnl_sip]));
    list.value("vni_id: {}", xid[v::vni_id]);
    list_esi(list, xid);
}

void list_bridging(item_list& list, const lines<xid_f>& xid, bool circuit) {
    using f = xid_f;
    list.block();
    list.value("Bridge Domain ID: {}", xid[f::bd_id]);
    list.value_unless_zero("Learn Count Limit: {}", xid[f::learn_limit]);
    list.value_unless_zero("Learn Count Pointer: 0x{:06x}", xid[f::learn_count_ptr]);
    list.value_unless_zero("Learn Key: {}", xid[f::learn_key]);
    if (circuit) {
        list.value_unless_zero("msti: {}", xid[f::info::local::msti]);
        list.value_unless_zero("Main interface IF Handle: 0x{:08x}", xid[f::info::local::main_int_ifh]);
    }
    list.value_unless_zero("SHG: {}", xid[f::shg]);
}

void snprintf__XID_STR(const lines<xid_f>& xid) {
    const auto [what, name] = kind_of(xid.entry);
    item_list list(xid.text);
    list.block();
    list.value("Type: {}", name);
    list_flags(list, xid.entry);
    switch (what) {
    case kind::ac:
    case kind::bundle: list_circuit(list, xid, what == kind::bundle); break;
    case kind::pseudowire: list_pseudowire(list, xid); break;
    case kind::head_end: list_head_end(list, xid); break;
    case kind::vni: list_vni(list, xid); break;
    case kind::evpn:
        list.value_unless_zero("stats_ptr: 0x{:06x}", xid[xid_f::info::evpn::evpn_stats_ptr]);
        list_class(list, xid);
        break;
    case kind::pbb:
    case kind::unknown: break;
    }
    if (xid[xid_f::vpls_service]) list_bridging(list, xid, what == kind::ac || what == kind::bundle);
}

void snprintf__XID_EXT_STR(const lines<xid_ext_st>& ext) {
    using f = xid_ext_st;
    item_list list(ext.text);
    list.block();
    list.flags(ext, as("Unknown unicast flood block", f::unknown_unicast_fb),
               as("Multicast flood block", f::mcast_fb), as("Broadcast storm control", f::bcast_storm_en),
               as("Multicast storm control", f::mcast_storm_en),
               as("Unknown unicast storm control", f::unknown_storm_en),
               as("MAC security", f::mac_secure_enable));
    if (ext[f::mac_secure_enable]) {
        constexpr std::string_view actions[] = {"No Drop, Notify", "Drop, No Notify", "Drop, Notify",
                                                "Drop, Notify, Shutdown Policing"};
        list.block("MAC Security Actions");
        list.name(actions[ext[f::mac_secure_actions]]);
    }
    if (any_set(ext.entry, f::bcast_storm_en, f::mcast_storm_en, f::unknown_storm_en)) {
        list.block();
        list.block("Storm Control enabled for");
        list.flags(ext, as("Broadcast", f::bcast_storm_en), as("Multicast", f::mcast_storm_en),
                   as("Unknown unicast", f::unknown_storm_en));
        list.name(ext[f::bsc_kbps] ? "KBPS" : "PPS");
        list.value("Pointer: 0x{:08x}", ext[f::bs_control_ptr]);
    }
}

constexpr printer_row rows[] = {PRINTER(XID_STR), PRINTER(XID_EXT_STR)};

}  // namespace

constinit const printer_list xid_printers = rows;

void print_xid(const text_lines& out, u32 word) {
    const lines<xid_t> xid(out, xid_t::of(word));
    xid[xid_t::global] ? xid(xid_t::global, xid_t::pw, xid_t::lag, xid_t::key) : xid(xid_t::raw);
}

}  // namespace fwd
