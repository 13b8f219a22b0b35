// SRv6: the lists of segments a packet takes, the global encapsulation, and the names of the functions.
#include "tables/print/printers.h"
#include "tables/srv6/physical.h"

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

constexpr printer_row rows[] = {
    PRINTER(SRV6_SIDA_STR),
    PRINTER(SRV6_GLB_ENCAP_STR),
};

}  // namespace

constinit const printer_list srv6_printers = rows;

void print_srv6_function(const text_lines& out, std::string_view label, u8 function) {
    out.named(label, function,
              function < SRV6_FUNC_NOT_SUPPORTED ? srv6_function_names[function] : "Invalid");
}

}  // namespace fwd
