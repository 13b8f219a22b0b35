// GRE tunnels, the pre-route interface table, SRv6 and service chains.
#include "tables/inject/physical.h"
#include "tables/nsh/physical.h"
#include "tables/print/printers.h"
#include "tables/srv6/physical.h"
#include "tables/tunnel/physical.h"

namespace fwd {

namespace {

// clang-format off
constexpr std::string_view srv6_function_names[] = {
    "None", "End", "End (PSP)", "End (USP)", "End (PSP/USP)", "End.X", "End.X (PSP)", "End.X (USP)",
    "End.X (PSP/USP)", "End.T", "End.T (PSP)", "End.T (USP)", "End.T (PSP/USP)", "End.B6", "End.B6.Encaps",
    "End.BM", "End.DX6", "End.DX4", "End.DT6", "End.DT4", "End.DT46", "End.DX2", "End.DX2V", "End.DT2U",
    "End.DT2M", "End.OTP", "End.S", "End.AS", "End.AD", "Transit", "T.Insert", "T.Insert.Red", "T.Encaps",
    "T.Encaps.Red", "T.Encaps.L2", "T.Encaps.L2.Red", "End.DX6 (deagg)", "End.DX4 (deagg)",
};
// clang-format on
static_assert(std::size(srv6_function_names) == SRV6_FUNC_NOT_SUPPORTED);

void snprintf__PRRT_PIT_STR(const lines<hvx_pit_entry_st>& out) {
    using f = hvx_pit_entry_st;
    using gre = f::gre;
    using pwhe = f::pwhe;
    out.heading(spaced_result_heading)(f::l3_mtu);
    out.under("  flags: ")(f::ipoe_valid, f::pppoe_valid, f::pwhe_subscriber, f::pwhe_adjacency,
                           f::gre_adjacency);
    out.under("  l3:  ")(f::l3::dst_mac_ms);
    out.under("  l3: ")(f::l3::pppoe_id, f::l3::dst_mac_ls);
    out.under("  gre: ")(gre::dont_fragment, gre::tos_reflect, gre::gre_key_present, gre::gre_ipv6_transport,
                         gre::df_copy, gre::unicast_stats_index, gre::stats_index, gre::tos, gre::ttl,
                         gre::checksum, dotted_as_stored{gre::src_ip}, dotted_as_stored{gre::dst_ip},
                         gre::gre_key, gre::vrf_id, gre::gre_lookup_proto);
    out.under("  pwhe: ")(pwhe::uidb_index, pwhe::pwhe_vc11, pwhe::pwhe_cw, pwhe::vc_hash,
                          pwhe::internal_label, pwhe::vc_label);
}

void print_identifier(entry_text& text, std::string_view kind, unsigned number, bytes_view bytes) {
    text.print("  {} {}:\n    ", kind, number);
    for (const u8& byte : bytes) text.print("{:02x}{}", byte, &byte == &bytes.back() ? '\n' : ':');
}

void snprintf__SRV6_SIDA_STR(const lines<srv6_sid_array_fields_st>& out) {
    using f = srv6_sid_array_fields_st;
    out(f::srv6a_flag);
    if (out[f::srv6a_flag]) {
        out.heading("SR6A:\n")(f::srv6a::sid0_valid, f::srv6a::sid1_valid, f::srv6a::sid2_valid,
                               f::srv6a::sid3_valid);
    } else {
        out.heading("SR6I\n")(f::srv6i::num_sid_valid, f::srv6i::chained, f::policy_stats_ptr);
        print_srv6_function(out.indented(), f::srv6i_func.name, out[f::srv6i_func]);
    }
    for (unsigned i = 0; i < f::max_sids; ++i) {
        const srv6_sid_entry_st sid = out[f::sid[i]];
        print_identifier(out.text, "SID", i, sid.bytes);
    }
}

void snprintf__SRV6_GLB_ENCAP_STR(const lines<srv6_glb_encap_fields_st>& out) {
    using f = srv6_glb_encap_fields_st;
    out.indented()(f::src_addr);
    for (unsigned i = 0; i < f::srgb.count; ++i) print_identifier(out.text, "SRGB", i, out[f::srgb[i]]);
}

void snprintf__NSH_SC_STR(const lines<nsh_sc_rslt_st>& result) {
    using f = nsh_sc_rslt_st;
    const auto out = result.heading(result_heading);
    out(f::sn_type, f::mdata_lookup);
    if (out[f::sn_type]) {
        if (out[f::mdata_lookup]) out(f::mdata_loc, f::term::mdata_mask, f::term::disposition_id);
        out(f::term::def_action_ptr);
    } else {
        out(f::trans::num_entries, f::trans::lbl_ptr);
    }
    out(f::sc_stats_ptr);
}

void snprintf__NSH_SF_STR(const lines<nsh_sf_st>& out) {
    using f = nsh_sf_st;
    out.indented()(f::drop, f::encap_type, f::sf_stats_ptr);
    if (out[f::encap_type] == NSH_ENCAP_VXLAN_GPE_HDR)
        out.indented()(f::vni, dotted{f::src_ip}, dotted{f::dest_ip});
    else
        out.text.write("  Service node encapsulation type invalid\n");
}

void snprintf__NSH_DEF_TERM_STR(const lines<nsh_terminate_st>& out) {
    using f = nsh_terminate_st;
    out(f::use_vrf, f::use_nexthop, f::vrf_id, dotted{f::nexthop});
}

constexpr printer_row rows[] = {
    INDENTED_FIELDS(GRE_ENCAP_STR, no_heading, f::ipv6_src_addr, f::ipv6_dst_addr),
    INDENTED_FIELDS(GRE_IFH2INDEX_STR, result_heading, f::match, f::valid, f::gre_encap_index),
    INDENTED_FIELDS(GRE_QUAL_STR, spaced_result_heading, f::ipinip_adj, f::ka_rx_enabled, f::proto_state,
                    f::match_bit, f::valid_bit, f::gre_uidb_index),
    PRINTER(PRRT_PIT_STR),
    PRINTER(SRV6_SIDA_STR),
    PRINTER(SRV6_GLB_ENCAP_STR),
    PRINTER(NSH_SC_STR),
    PRINTER(NSH_SF_STR),
    INDENTED_FIELDS(NSH_SF_LB_STR, no_heading, f::sf_encap_ptr),
    PRINTER(NSH_DEF_TERM_STR),
    PRINTED_BY(NSH_MDATA_TERM_STR, snprintf__NSH_DEF_TERM_STR),
};

}  // namespace

constinit const printer_list tunnel_printers = rows;

void print_srv6_function(const text_lines& out, std::string_view label, u8 function) {
    out.named(label, function,
              function < SRV6_FUNC_NOT_SUPPORTED ? srv6_function_names[function] : "Invalid");
}

}  // namespace fwd
